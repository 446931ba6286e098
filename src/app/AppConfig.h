// Configuration compiled into the app: the social networks' client ids and the store page.
#pragma once

// The Sina Weibo app key; the payment return scheme is its single-sign-on scheme.
inline constexpr char kSinaWeiboAppKey[] = "2851907364";
// The app secret and redirect URI registered with Sina Weibo, and the mail domain that makes a
// Sina user's name for the app server.
inline constexpr char kSinaWeiboAppSecret[] = "5b0e3c9a17d24f68a9c1e0b7d3f26a48";
inline constexpr char kSinaWeiboRedirectURI[] = "https://www.kalimora.example/oauth/sina";
inline constexpr char kSinaMailDomain[] = "weibo.example";
// The redirect URI registered with QQ.
inline constexpr char kQQRedirectURI[] = "https://www.kalimora.example/oauth/qq";
// The QQ application id; the QQ client returns by the scheme "tencent" + this id.
inline constexpr char kQQAppId[] = "100371282";
// The WeChat app id, which is also the scheme WeChat returns by.
inline constexpr char kWeChatAppId[] = "wx6c1d0e5f7a8b9c2d";
// The app's page in the app store (the rating prompt and the settings' rating row).
inline constexpr char kAppStoreURL[] = "https://apps.kalimora.example/app/kalimora";
// The featured-apps page of the maker's mobile site (RecommendedController).
inline constexpr char kFeaturedAppsURL[] = "http://m.kalimora.example/apps/featured.html";
