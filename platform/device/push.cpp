/*
 * Relays registrations, notifications and URLs from the shared push centre to a weakly held
 * handler. Registration answers on a later main-run-loop turn; the rest answer synchronously.
 */
#include "platform/device/push.h"

#include <openssl/evp.h>

#include "platform/core/run_loop.h"
#include "platform/device/device_info.h"

namespace pf::device {

PushCenter& PushCenter::shared() {
  static PushCenter instance;
  return instance;
}

void PushCenter::setHandler(std::weak_ptr<PushHandler> handler) { handler_ = std::move(handler); }

void PushCenter::registerForRemoteNotificationTypes(int types) {
  types_ = types;
  ++registrations_;
  // Captured so that a reset() before the posted task runs bumps generation_, and the stale answer
  // is then dropped.
  unsigned generation = generation_;
  RunLoop::main().post([this, generation] {
    if (generation != generation_) return;  // reset since
    auto handler = handler_.lock();
    if (!handler) return;
    // The failure is read when the task runs, so a setRegistrationError call made after
    // registering but before the turn still applies.
    if (failure_) {
      handler->didFailToRegisterForRemoteNotificationsWithError(*failure_);
      return;
    }
    handler->didRegisterForRemoteNotificationsWithDeviceToken(deviceToken());
  });
}

pf::Bytes PushCenter::deviceToken() {
  // Hashing a fixed prefix plus the device identifier with SHA-256 gives the same 32 bytes on
  // every run of one device.
  std::string seed = "kalimora-push:" + deviceFacts().deviceIdentifier;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!EVP_Digest(seed.data(), seed.size(), digest, &length, EVP_sha256(), nullptr)) return pf::Bytes(32, 0);
  return pf::Bytes(digest, digest + length);
}

std::string PushCenter::tokenDescription(const pf::Bytes& token) {
  static const char* digits = "0123456789abcdef";
  std::string out = "<";
  for (std::size_t i = 0; i < token.size(); ++i) {
    // A space goes before every fourth byte after the first; for example, bytes 0a 1b 2c 3d 4e
    // give "<0a1b2c3d 4e>".
    if (i && i % 4 == 0) out += ' ';
    out += digits[token[i] >> 4];
    out += digits[token[i] & 15];
  }
  return out + ">";
}

bool PushCenter::deliverRemoteNotification(const Value& userInfo, bool tapped) {
  // Locked per call, so a destroyed handler just makes delivery return false.
  auto handler = handler_.lock();
  if (!handler) return false;
  handler->didReceiveRemoteNotification(userInfo, tapped);
  return true;
}

bool PushCenter::openURL(const std::string& url, const std::string& sourceApplication, const Value& annotation) {
  auto handler = handler_.lock();
  if (!handler) return false;
  return handler->openURL(url, sourceApplication, annotation);
}

void PushCenter::setLaunchURL(std::string url, std::string sourceApplication) {
  launchURL_ = std::move(url);
  launchSource_ = std::move(sourceApplication);
}

void PushCenter::reset() {
  handler_.reset();
  types_ = 0;
  registrations_ = 0;
  ++generation_;
  failure_.reset();
  launchNotification_ = Value();
  launchURL_.clear();
  launchSource_.clear();
}

}  // namespace pf::device
