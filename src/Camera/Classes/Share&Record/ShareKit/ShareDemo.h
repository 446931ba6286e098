// The demo's answers of the social networks' client stand-ins: a Sina Weibo sign-in and its
// user, Sina Weibo and Tencent Weibo posts taken, QQ albums, and the WeChat app installed. The
// tour and the window use them; tests script their own.
//
// Main thread only.
#pragma once

void scriptShareStandInsForDemo();
