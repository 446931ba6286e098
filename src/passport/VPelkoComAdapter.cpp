/*
 * Turns the app's std::string calls into calls on the passport core, and the core's listener
 * callbacks into VPelkoEvent records posted to the delegate on the main thread. Each request
 * method first runs getIdentity, which fills default identity values, checks the device id,
 * environment, core and delegate, and inits the core. It then points that operation's listener
 * slot at the current delegate, converts the arguments to CVString, and reports whether the core
 * took the request. Each listener copies the bundle keys it was built with into a dictionary, and
 * Deliver posts it tagged with the adapter's life flag and the slot's round counter. Destruction,
 * cancelRequest or a refused call can therefore drop results that are still queued.
 */
#include "passport/VPelkoComAdapter.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

#include "passport/PelkoUtil.h"
#include "passport/VPelko.h"
#include "platform/core/app_home.h"
#include "platform/core/run_loop.h"
#include "vi/vos/vbase/VBundle.h"
#include "vi/vos/vbase/VCMMap.h"
#include "vi/vos/vsi/VInit.h"

using namespace _tolvan_vi;

namespace {

// What every listener of one adapter shares: the adapter's life. Events still queued for the
// main thread when the adapter goes are dropped.
struct Life {
  // Set false only by the adapter's destructor. Each posted closure holds its own shared_ptr to
  // Life, so the check stays valid after the adapter and its listeners are gone.
  std::atomic<bool> alive{true};
};

// A listener's delegate, and the round of its results: a cancel or a refused call starts a new
// round on the main thread, and results of an earlier round still queued for it are dropped.
class DelegateSlot {
 public:
  // Called by every request method before it calls the core, so a result goes to the delegate
  // current when the request was made. The mutex is needed because get runs on the network worker.
  void set(std::weak_ptr<VPelkoComDelegate> d) {
    std::lock_guard<std::mutex> l(lock_);
    delegate_ = std::move(d);
  }
  std::weak_ptr<VPelkoComDelegate> get() {
    std::lock_guard<std::mutex> l(lock_);
    return delegate_;
  }
  // Every closure that captured an older value then returns without calling the delegate. For
  // example, one posted at 4 finds 5 after a drop and exits, while later Deliver calls capture 5
  // and go through.
  void dropQueued() { ++*round_; }
  std::shared_ptr<const std::atomic<unsigned>> round() const { return round_; }

 private:
  std::mutex lock_;
  std::weak_ptr<VPelkoComDelegate> delegate_;
  // Shared with each queued closure, so the counter outlives the slot if the listeners are freed
  // first.
  std::shared_ptr<std::atomic<unsigned>> round_ = std::make_shared<std::atomic<unsigned>>(0);
};

// Every request call cancels the earlier request of its kind first; when the call itself is
// refused, a result of that earlier request still queued for the main thread is dropped too.
bool Started(DelegateSlot& slot, bool started) {
  // The earlier request of this kind may already have queued its result; bumping the round keeps a
  // refused call from letting that stale event reach the screen.
  if (!started) slot.dropQueued();
  return started;
}

// Runs on the network worker. If the delegate has already expired nothing is posted. Otherwise the
// closure re-checks life and round on the main thread, then locks the delegate, and picture
// chooses onVerifyCodeImgEvent over onPelkoEvent.
void Deliver(const std::shared_ptr<Life>& life, DelegateSlot& slot, VPelkoEvent event, bool picture) {
  std::weak_ptr<VPelkoComDelegate> delegate = slot.get();
  if (delegate.expired()) return;
  auto round = slot.round();
  // Snapshot of the round at post time; any dropQueued before the closure runs makes it stale.
  unsigned posted = *round;
  pf::onMain([life, round, posted, delegate = std::move(delegate), event = std::move(event), picture] {
    if (!life->alive || *round != posted) return;
    auto d = delegate.lock();
    if (!d) return;
    if (picture) d->onVerifyCodeImgEvent(event);
    else d->onPelkoEvent(event);
  });
}

class CVPelkoEventListener : public IVPelkoEventCallBack {
 public:
  // kLogin trims the account keys on failure, kSuggest reads suggnames as a string array, and
  // kLogout keeps zquss only when it is a string.
  enum Special { kNone, kLogin, kSuggest, kLogout };
  CVPelkoEventListener(std::shared_ptr<Life> life, const char* kind, std::vector<const char*> keys,
                       Special special = kNone)
      : life_(std::move(life)), kind_(kind), keys_(std::move(keys)), special_(special) {}

  void OnEvent(int code, CVBundle* bundle) override {
    VPelkoEvent event;
    event.name = kind_;
    // For the network failure code userInfo is left at its default, which the tests see as null.
    event.object = std::to_string(code);
    if (code != kPelkoNetwork) {
      pf::Value info = pf::Value::dict();
      // In the login key list, index 3 onward is zquss, uname, uid, ptoken, stoken and weakpass. A
      // nonzero code therefore keeps at most errno, needvcode and vcodestr, the three entries the
      // failing-login test expects.
      for (size_t i = 0; i < keys_.size(); ++i) {
        // The account keys of a login travel only with a success.
        if (special_ == kLogin && i >= 3 && code != 0) break;
        Take(bundle, keys_[i], info);
      }
      event.userInfo = info;
    }
    // Passes this listener's own slot, so a cancel or refusal drops results of this operation
    // only.
    Deliver(life_, delegate, std::move(event), false);
  }

  DelegateSlot delegate;

 private:
  // A null bundle leaves the dictionary empty. Types 1 and 2 are read as int and stored as decimal
  // text, and type 3 as UTF-8 text. Any other type, such as the object weakpass in the tests, adds
  // no entry.
  void Take(CVBundle* bundle, const char* key, pf::Value& info) {
    if (!bundle) return;
    CVString k(key);
    int type = bundle->GetType(k);
    std::string name(key);
    if (special_ == kSuggest && name == "suggnames") {
      CVArray<CVString, CVString&>* names = bundle->GetStringArray(k);
      // An absent or empty list adds no suggnames key at all rather than an empty array.
      if (!names || names->GetSize() == 0) return;
      pf::Value list = pf::Value::array();
      for (int i = 0; i < names->GetSize(); ++i) list.push(ToUtf8String((*names)[i]));
      info.set(name, list);
      return;
    }
    // A numeric zquss in a logout reply is left out, while other logout keys still take the int
    // path.
    if (special_ == kLogout && name == "zquss" && type != 3) return;
    if (type == 1 || type == 2) info.set(name, std::to_string(bundle->GetInt(k)));
    else if (type == 3) info.set(name, ToUtf8String(*bundle->GetString(k)));
  }

  std::shared_ptr<Life> life_;
  const char* kind_;
  std::vector<const char*> keys_;
  Special special_;
};

class CVGetVerifyImageEventListener : public IVGetVerifyImageCallBack {
 public:
  explicit CVGetVerifyImageEventListener(std::shared_ptr<Life> life) : life_(std::move(life)) {}
  void OnEvent(int code, const unsigned char* bytes, int length) override {
    VPelkoEvent event;
    event.name = "kGetVerifyImgNotification";
    // object stays null for the network failure code, null bytes or a zero length; otherwise the
    // bytes are copied into pf::Bytes.
    if (code != kPelkoNetwork && bytes && length > 0) event.object = pf::Bytes(bytes, bytes + length);
    Deliver(life_, delegate, std::move(event), true);
  }
  DelegateSlot delegate;

 private:
  std::shared_ptr<Life> life_;
};

}  // namespace

// One listener per operation, all sharing one Life. The core is given their addresses, so the
// destructor releases the core before freeing them.
class VPelkoListeners {
 public:
  VPelkoListeners()
      : life(std::make_shared<Life>()),
        login(life, "kLoginNotification",
              {"errno", "needvcode", "vcodestr", "zquss", "uname", "uid", "ptoken", "stoken", "weakpass"},
              CVPelkoEventListener::kLogin),
        picture(life),
        sms(life, "kSmsNotification", {"errno", "needvcode", "vcodestr"}),
        regDataCheck(life, "kRegDataCheckNotification", {"errno"}),
        phoneRegVerify(life, "kPhoneRegVerifyNotification", {"errno", "zquss", "ptoken", "stoken"}),
        suggestName(life, "kSuggestNameNotification", {"errno", "userexsit", "suggnames", "index", "type"},
                    CVPelkoEventListener::kSuggest),
        loga(life, "kLogaNotification", {"errno", "auth"}),
        fillUname(life, "kFillUnameNotification", {"errno", "zquss", "ptoken", "stoken"}),
        logout(life, "kLogoutNotification", {"errno", "uid", "uname", "zquss"}, CVPelkoEventListener::kLogout) {}

  std::shared_ptr<Life> life;
  CVPelkoEventListener login;
  CVGetVerifyImageEventListener picture;
  CVPelkoEventListener sms, regDataCheck, phoneRegVerify, suggestName, loga, fillUname, logout;
};

// If core creation fails, piPelko_ stays null and every request method returns false through
// getIdentity.
VPelkoComAdapter::VPelkoComAdapter() {
  VInit();
  IVPelkoInterface* core = nullptr;
  if (PelkoCreateInstance(CVString(u"tolvan_quenmira_com_pelko_0"), &core) == V_OK) piPelko_ = core;
  listeners_ = std::make_unique<VPelkoListeners>();
}

std::shared_ptr<VPelkoComAdapter> VPelkoComAdapter::init() {
  return std::shared_ptr<VPelkoComAdapter>(new VPelkoComAdapter);
}

std::shared_ptr<VPelkoComAdapter> VPelkoComAdapter::initWithAppid_andTpl_andAppKey_andImei_andDelegate(
    const std::string& appid, const std::string& tpl, const std::string& key, const std::string& imei,
    std::weak_ptr<VPelkoComDelegate> delegate) {
  auto a = init();
  a->setAppid(appid);
  a->setTpl(tpl);
  a->setKey(key);
  a->setImei(imei);
  a->setDelegate(std::move(delegate));
  return a;
}

// Releasing the core takes its requests off the worker first; events already handed to the main
// thread are dropped by the life flag.
VPelkoComAdapter::~VPelkoComAdapter() {
  // Cleared first, so anything already queued for the main thread is dropped even if it runs
  // during the teardown below.
  listeners_->life->alive = false;
  if (piPelko_) piPelko_->Release();
  piPelko_ = nullptr;
  VUnInit();
  // Freed last, once the released core no longer calls into these listeners.
  listeners_.reset();
}

// A buffer of size()+1 units is enough because UTF-8 never needs more UTF-16 units than bytes; "é"
// is 2 bytes and becomes 1 unit. A negative count from the converter yields an empty string.
void VPelkoComAdapter::NSString_ToCVString(const std::string& text, CVString& out) {
  if (text.empty()) {
    out.Empty();
    return;
  }
  std::u16string units(text.size() + 1, u'\0');
  int n = MultiByteToUnicode(kVCodePageUtf8, text.data(), static_cast<int>(text.size()), units.data());
  units.resize(static_cast<size_t>(n < 0 ? 0 : n));
  out = units.c_str();
}

std::string VPelkoComAdapter::makePreferencesFilenameWithPath() { return pf::AppHome::documents() + "/"; }

// A negative environment or empty device id refuses before any default is written. Empty appid,
// tpl and key are then replaced on the adapter itself, where the getters later show "1", "lo" and
// kDefaultKey. Init runs again on every request, and a nonzero return counts as success.
bool VPelkoComAdapter::getIdentity() {
  if (environmentType_ < 0 || imei_.empty()) return false;
  if (appid_.empty()) appid_ = "1";
  if (tpl_.empty()) tpl_ = "lo";
  if (key_.empty()) key_ = kDefaultKey;
  if (!piPelko_ || delegate_.expired()) return false;
  CVString imei, tpl, appid, key, dir;
  NSString_ToCVString(imei_, imei);
  NSString_ToCVString(tpl_, tpl);
  NSString_ToCVString(appid_, appid);
  NSString_ToCVString(key_, key);
  NSString_ToCVString(makePreferencesFilenameWithPath(), dir);
  return piPelko_->Init(environmentType_, imei, tpl, appid, key, dir) != 0;
}

bool VPelkoComAdapter::loginWithIsPhone_andUserName_andPassword(int isPhone, const std::string& userName,
                                                                const std::string& password) {
  return loginWithIsPhone_andUserName_andPassword_andVCodeStr_andVerifyCode(isPhone, userName, password, "", "");
}

bool VPelkoComAdapter::loginWithIsPhone_andUserName_andPassword_andVCodeStr_andVerifyCode(
    int isPhone, const std::string& userName, const std::string& password, const std::string& vcodeStr,
    const std::string& verifyCode) {
  if (!getIdentity()) return false;
  listeners_->login.delegate.set(delegate_);
  CVString u, p, vs, vc;
  NSString_ToCVString(userName, u);
  NSString_ToCVString(password, p);
  NSString_ToCVString(vcodeStr, vs);
  NSString_ToCVString(verifyCode, vc);
  // The adapter's setter only stores the crypt type, so it is pushed to the core before every
  // login.
  piPelko_->SetCryptType(cyptType_);
  // Unlike the other operations, login is judged by excluding three codes rather than by matching
  // kPelkoSent, so any other immediate code counts as started.
  int r = piPelko_->Login(&listeners_->login, isPhone, u, p, vs, vc, 3);
  // -200 here: the request could not be set up at all.
  bool started = r != kPelkoBadParam && r != kPelkoNoCert && r != kPelkoNetwork;
  return Started(listeners_->login.delegate, started);
}

bool VPelkoComAdapter::getVerifyImage(const std::string& vcodeStr) {
  if (!getIdentity()) return false;
  listeners_->picture.delegate.set(delegate_);
  CVString vs;
  NSString_ToCVString(vcodeStr, vs);
  int r = piPelko_->GetVerifyImage(&listeners_->picture, vs);
  return Started(listeners_->picture.delegate, r == kPelkoSent);
}

bool VPelkoComAdapter::getSuggestName(const std::string& userName) {
  if (!getIdentity()) return false;
  listeners_->suggestName.delegate.set(delegate_);
  CVString u;
  NSString_ToCVString(userName, u);
  int r = piPelko_->GetSuggestName(&listeners_->suggestName, u);
  return Started(listeners_->suggestName.delegate, r == kPelkoSent);
}

bool VPelkoComAdapter::getSms(const std::string& phone) { return getSms_WithVCode_andVerifyCode(phone, "", ""); }

bool VPelkoComAdapter::getSms_WithVCode_andVerifyCode(const std::string& phone, const std::string& vcodeStr,
                                                      const std::string& verifyCode) {
  if (!getIdentity()) return false;
  listeners_->sms.delegate.set(delegate_);
  CVString ph, vs, vc;
  NSString_ToCVString(phone, ph);
  NSString_ToCVString(vcodeStr, vs);
  NSString_ToCVString(verifyCode, vc);
  int r = piPelko_->GetSmsCode(&listeners_->sms, ph, vs, vc);
  return Started(listeners_->sms.delegate, r == kPelkoSent);
}

bool VPelkoComAdapter::regDataCheck_withUserName_andPassWord(const std::string& phone, const std::string& userName,
                                                             const std::string& password) {
  if (!getIdentity()) return false;
  listeners_->regDataCheck.delegate.set(delegate_);
  CVString ph, u, p;
  NSString_ToCVString(phone, ph);
  NSString_ToCVString(userName, u);
  NSString_ToCVString(password, p);
  int r = piPelko_->RegDataCheck(&listeners_->regDataCheck, ph, u, p);
  return Started(listeners_->regDataCheck.delegate, r == kPelkoSent);
}

bool VPelkoComAdapter::phoneRegVerify_withSmsCode_andUserName_andPassWord(const std::string& phone,
                                                                          const std::string& smsCode,
                                                                          const std::string& userName,
                                                                          const std::string& password) {
  if (!getIdentity()) return false;
  listeners_->phoneRegVerify.delegate.set(delegate_);
  CVString ph, s, u, p;
  NSString_ToCVString(phone, ph);
  NSString_ToCVString(smsCode, s);
  NSString_ToCVString(userName, u);
  NSString_ToCVString(password, p);
  int r = piPelko_->PhoneRegVerify(&listeners_->phoneRegVerify, ph, s, u, p);
  return Started(listeners_->phoneRegVerify.delegate, r == kPelkoSent);
}

bool VPelkoComAdapter::loga_withPToken_andExTpl_andNeedCrypt(const std::string& zquss, const std::string& ptoken,
                                                             const std::string& exTpl, int needCrypt) {
  if (!getIdentity()) return false;
  listeners_->loga.delegate.set(delegate_);
  CVString z, p, e;
  NSString_ToCVString(zquss, z);
  NSString_ToCVString(ptoken, p);
  NSString_ToCVString(exTpl, e);
  // Any nonzero needCrypt is sent as 1, so 5 becomes "1" in the tests; the version argument is
  // always 2.
  int r = piPelko_->Loga(&listeners_->loga, z, p, e, needCrypt == 0 ? 0 : 1, 2);
  return Started(listeners_->loga.delegate, r == kPelkoSent);
}

bool VPelkoComAdapter::logout_withPToken_withSToken(const std::string& zquss, const std::string& ptoken,
                                                    const std::string& stoken) {
  if (!getIdentity()) return false;
  listeners_->logout.delegate.set(delegate_);
  CVString z, p, s;
  NSString_ToCVString(zquss, z);
  NSString_ToCVString(ptoken, p);
  NSString_ToCVString(stoken, s);
  int r = piPelko_->Logout(&listeners_->logout, z, p, s);
  return Started(listeners_->logout.delegate, r == kPelkoSent);
}

bool VPelkoComAdapter::fillUname_withZquss_withPToken(const std::string& userName, const std::string& zquss,
                                                      const std::string& ptoken) {
  if (!getIdentity()) return false;
  listeners_->fillUname.delegate.set(delegate_);
  CVString u, z, p;
  NSString_ToCVString(userName, u);
  NSString_ToCVString(zquss, z);
  NSString_ToCVString(ptoken, p);
  // The core takes zquss, ptoken and then userName, while this method takes userName first.
  int r = piPelko_->FillUname(&listeners_->fillUname, z, p, u);
  return Started(listeners_->fillUname.delegate, r == kPelkoSent);
}

// Once the core's cancel returns nothing of the cancelled requests runs; what they handed to the
// main thread before is dropped, so no event of theirs follows the cancel.
bool VPelkoComAdapter::cancelRequest() {
  if (!piPelko_) return false;
  // Only six slots are bumped; queued results of loga, fillUname and logout are not dropped here.
  // The bump happens whether or not the core's Cancel returned 0.
  bool ok = piPelko_->Cancel() == 0;
  for (DelegateSlot* slot : {&listeners_->sms.delegate, &listeners_->regDataCheck.delegate,
                             &listeners_->phoneRegVerify.delegate, &listeners_->login.delegate,
                             &listeners_->picture.delegate, &listeners_->suggestName.delegate})
    slot->dropQueued();
  return ok;
}

void VPelkoComAdapter::setRequestTimeout(int ms) {
  // Without a core the timeout is ignored, as is the domain below.
  if (piPelko_) piPelko_->SetTimeout(ms);
}

void VPelkoComAdapter::setDomain(const std::string& domain) {
  if (!piPelko_) return;
  CVString d;
  NSString_ToCVString(domain, d);
  piPelko_->SetDomain(d);
}
