// Test support: every app singleton and app-wide hook a test may have touched, forgotten in one
// place, so each test starts from a fresh app. A new singleton or hook is added here, once; every
// test fixture (AppTest, LaunchTest, TaskTest, ...) calls resetAppSingletons() when it ends.
// Main thread only; the dispatcher goes first, so no answer reaches a half-reset app.
#pragma once

#include "ShareKit/ShareManager.h"
#include "account/DB.h"
#include "account/LoginManage.h"
#include "account/PelkoSettings.h"
#include "gifts/AlipayController.h"
#include "platform/device/push.h"
#include "platform/social/qq_client.h"
#include "platform/social/wechat_client.h"
#include "platform/media/photo_album.h"
#include "platform/media/capture.h"
#include "platform/device/orientation.h"
#include "feeds/VotingBanner.h"
#include "platform/social/sina_weibo.h"
#include "platform/social/tencent_oauth.h"
#include "platform/social/tencent_weibo.h"
#include "platform/social/alipay_client.h"
#include "platform/net/http_client.h"
#include "camera/VoicePlayer.h"
#include "detail/KLEmoji.h"
#include "feeds/NearbyViewController.h"
#include "feeds/PictureWallController.h"
#include "feeds/StarViewController.h"
#include "liveroom/LumoraPlayer.h"
#include "messages/KLMessageData.h"
#include "messages/KLNotification.h"
#include "messages/KLPrivateCheck.h"
#include "model/EntityLayout.h"
#include "net/HTTPConnection.h"
#include "net/ResponseEnvelope.h"
#include "net/UTCSync.h"
#include "net/VersionHandler.h"
#include "platform/device/location.h"
#include "platform/media/audio_recorder.h"
#include "platform/media/audio_session.h"
#include "stats/LoggerManager.h"
#include "stats/PVCMonitorManager.h"
#include "stats/RecordManage.h"
#include "stats/kit/TolvanMobStat.h"

namespace apptest {

inline void resetAppSingletons() {
  HTTPConnection::releaseSingleton();
  HTTPConnection::setUsageEventLogger(nullptr);
  VoicePlayer::releaseInstance();
  LumoraPlayer::releaseLoginController();
  LumoraPlayer::setKitMaker(nullptr);
  KLNotification::releaseInstance();
  KLPrivateCheck::releaseShared();
  KLMessageData::releaseShared();
  KLEmoji::releaseShared();
  EntityLayout::setSizer(nullptr);
  VersionHandler::releaseLoginController();
  UTCSync::resetInstance();
  PVCMonitorManager::resetSharedInstance();
  RecordManage::releaseRecordManage();
  LoginManage::releaseInstance();
  PelkoSettings::releaseSharedSettings();
  // The store's file lives in the test's app home, which goes with the test.
  DB::close();
  pf::net::HttpClient::shared()->deleteAllCookies();
  pf::social::SinaWeiboScript::reset();
  pf::social::TencentOAuthScript::reset();
  pf::social::TencentWeiboScript::reset();
  pf::social::AlipayScript::reset();
  pf::social::AlipayClient::shared().reset();
  LoggerManager::releasesharedManager();
  TolvanMobStat::resetDefaultStat();
  ResponseEnvelope::setSignInAction(nullptr);
  PictureWallController::setAppLocation({});
  PictureWallController::resetEmptyReplyCount();
  StarViewController::resetEmptyReplyCount();
  NearbyViewController::resetEmptyReplyCount();
  pf::device::LocationProvider::reset();
  ShareManager::releaseShared();
  AlipayController::releaseInstance();
  pf::social::QQClient::shared().reset();
  pf::social::WeChatClient::shared().reset();
  pf::PhotoAlbum::shared().reset();
  pf::AudioSession::shared().reset();
  pf::AudioRecorder::setInput(pf::AudioInput::silence());
  pf::AudioRecorder::setEncodeFailure("");
  VoteIdPadding::setRandomSource(nullptr);
  pf::device::PushCenter::shared().reset();
  pf::CaptureHarness::reset();
  pf::device::DeviceOrientationSource::shared().reset();
}

}  // namespace apptest
