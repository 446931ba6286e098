// The share kits' registrations and the services they post to. Compiled in.
#pragma once

// The app key, secret and redirect URL registered with Tencent Weibo.
inline constexpr char kTCWBAppKey[] = "801327645";
inline constexpr char kTCWBAppSecret[] = "6e1f0a9c3b7d42e58f0a1c2b3d4e5f60";
inline constexpr char kTCWBRedirectURL[] = "https://www.kalimora.example/oauth/tcwb";
// The short link to the app, appended to shared texts and used as WeChat's page URL.
inline constexpr char kShareShortLink[] = "http://t.kalimora.example/app";
// The maker's forum: its mobile web interface and the picture every new thread shows.
inline constexpr char kForumBaseURL[] = "http://forum.kalimora.example/mo/";
inline constexpr char kForumPictureURL[] = "http://imgsrc.kalimora.example/forum/velisha.jpg";
