/*
 * The single IVPelkoInterface implementation that PelkoCreateInstance hands out. Init stores the
 * caller's identity under m_lock, and each request method copies that identity out and passes it,
 * with the caller's arguments, to the helper member that owns that kind of request. Until Init has
 * succeeded, every request returns kPelkoNotInit and sends nothing. SetTimeout reaches all nine
 * helpers, while crypt type and certificate retry count go to the login helper only.
 */
#include "passport/VPelko.h"

#include <mutex>
#include <new>

#include "passport/PelkoUtil.h"
#include "passport/VLoginHelper.h"
#include "passport/VPelkoHelpers.h"
#include "vi/com/http/VHttpClient.h"

namespace _tolvan_vi {

namespace {

class CVPelko : public IVPelkoInterface {
 public:
  CVPelko() { CVHttpClient::StartSocketProc(); }

  int Cancel() override {
    m_sms.Cancel();
    m_check.Cancel();
    m_verify.Cancel();
    // Besides the login request, this cancels its certificate fetch and marks the login cancelled,
    // so nothing of it resumes until the next Login.
    m_login.Cancel();
    m_picture.Cancel();
    m_suggest.Cancel();
    return 0;
  }

  int Init(int environment, const CVString& clientId, const CVString& tpl, const CVString& appId,
           const CVString& appKey, const CVString& dataDir) override {
    // A rejected Init returns 0 and leaves any earlier identity and the initialised flag as they
    // were; an empty dataDir is accepted.
    if (clientId.IsEmpty() || tpl.IsEmpty() || appId.IsEmpty() || appKey.IsEmpty()) return 0;
    {
      std::lock_guard<std::mutex> l(m_lock);
      m_identity.m_environment = environment;
      m_identity.m_clientId = clientId;
      m_identity.m_tpl = tpl;
      m_identity.m_appId = appId;
      m_identity.m_appKey = appKey;
      m_identity.m_dataDir = dataDir;
      m_identity.m_clientIp = u"127.0.0.1";
      // Only environments 2 and 1 switch the domain; any other value leaves the current one in
      // place.
      if (environment == 2) PelkoSetDomain(CVString(pelko_hosts::kQa));
      else if (environment == 1) PelkoSetDomain(CVString(pelko_hosts::kRd));
      m_initialised = true;
    }
    // Runs after m_lock is released, so requests waiting in Identity are not held while it reads
    // from dataDir.
    PelkoLoadDomainState(dataDir);
    return 1;
  }

  int GetSmsCode(IVPelkoEventCallBack* l, const CVString& phone, const CVString& vcodeStr,
                 const CVString& verifyCode) override {
    CVIdentify id;
    // The helper gets its own copy, taken under the lock, so an Init running at the same time
    // cannot change the identity mid-request.
    if (!Identity(id)) return kPelkoNotInit;
    return m_sms.GetSmsCode(l, id, phone, vcodeStr, verifyCode);
  }
  int RegDataCheck(IVPelkoEventCallBack* l, const CVString& phone, const CVString& userName,
                   const CVString& password) override {
    CVIdentify id;
    if (!Identity(id)) return kPelkoNotInit;
    return m_check.RegDataCheck(l, id, phone, userName, password);
  }
  int PhoneRegVerify(IVPelkoEventCallBack* l, const CVString& phone, const CVString& smsCode,
                     const CVString& userName, const CVString& password) override {
    CVIdentify id;
    if (!Identity(id)) return kPelkoNotInit;
    return m_verify.PhoneRegVerify(l, id, phone, smsCode, userName, password);
  }
  int Login(IVPelkoEventCallBack* l, int isPhone, const CVString& userName, const CVString& password,
            const CVString& vcodeStr, const CVString& verifyCode, int loginType) override {
    CVIdentify id;
    if (!Identity(id)) return kPelkoNotInit;
    // The login helper cancels its previous login before storing these arguments, so only the
    // newest login's results reach a listener.
    return m_login.Login(l, id, isPhone, userName, password, vcodeStr, verifyCode, loginType);
  }
  int GetVerifyImage(IVGetVerifyImageCallBack* l, const CVString& vcodeStr) override {
    CVIdentify id;
    if (!Identity(id)) return kPelkoNotInit;
    return m_picture.GetVerifyImage(l, id, vcodeStr);
  }
  int GetSuggestName(IVPelkoEventCallBack* l, const CVString& userName) override {
    CVIdentify id;
    if (!Identity(id)) return kPelkoNotInit;
    return m_suggest.GetSuggestName(l, id, userName);
  }
  int Loga(IVPelkoEventCallBack* l, const CVString& zquss, const CVString& ptoken, const CVString& exTpl,
           int needCrypt, int version) override {
    CVIdentify id;
    if (!Identity(id)) return kPelkoNotInit;
    return m_loga.Loga(l, id, zquss, ptoken, exTpl, needCrypt, version);
  }
  int Logout(IVPelkoEventCallBack* l, const CVString& zquss, const CVString& ptoken,
             const CVString& stoken) override {
    CVIdentify id;
    if (!Identity(id)) return kPelkoNotInit;
    return m_logout.Logout(l, id, zquss, ptoken, stoken);
  }
  int FillUname(IVPelkoEventCallBack* l, const CVString& zquss, const CVString& ptoken,
                const CVString& userName) override {
    CVIdentify id;
    if (!Identity(id)) return kPelkoNotInit;
    return m_fill.FillUname(l, id, zquss, ptoken, userName);
  }
  void SetCryptType(int type) override { m_login.SetCryptType(type); }
  void SetTimeout(int ms) override {
    m_sms.SetTimeout(ms);
    m_check.SetTimeout(ms);
    m_verify.SetTimeout(ms);
    // Also sets the timeout of the certificate fetch that the login helper runs.
    m_login.SetLoginTimeout(ms);
    m_picture.SetTimeout(ms);
    m_suggest.SetTimeout(ms);
    m_loga.SetTimeout(ms);
    m_logout.SetTimeout(ms);
    m_fill.SetTimeout(ms);
  }
  // The login helper never resets its fetch counter between logins, so this limit applies over the
  // core's lifetime: with 3, a fourth failed fetch ends the login, and a later login fails after
  // one fetch.
  void SetCertRetryCount(int count) override { m_login.SetCertRetryCount(count); }
  void SetDomain(const CVString& domain) override { PelkoSetDomain(domain); }

 private:
  // Returns false, leaving out untouched, until an Init has succeeded.
  bool Identity(CVIdentify& out) {
    std::lock_guard<std::mutex> l(m_lock);
    if (!m_initialised) return false;
    out = m_identity;
    return true;
  }

  std::mutex m_lock;
  bool m_initialised = false;
  CVIdentify m_identity;
  // Members go in reverse order; each helper takes its request off the worker as it goes, so no
  // result reaches a deleted helper.
  CVOwned<CVSmsCodeHelper> m_sms;
  CVOwned<CVPhoneRegDataCheckHelper> m_check;
  CVOwned<CVPhoneRegVerifyHelper> m_verify;
  CVOwned<CVLoginHelper> m_login;
  CVOwned<CVGetVerifyImageHelper> m_picture;
  CVOwned<CVSuggestNameHelper> m_suggest;
  CVOwned<CVLogaHelper> m_loga;
  CVOwned<CVLogoutHelper> m_logout;
  CVOwned<CVFillUnameHelper> m_fill;
};

}  // namespace

unsigned PelkoCreateInstance(const CVString&, IVPelkoInterface** out) {
  // The name argument is not used; a null out or a failed allocation both return V_E_NOTIMPL.
  if (!out) return V_E_NOTIMPL;
  *out = nullptr;
  auto* core = new (std::nothrow) CVPelko;
  if (!core) return V_E_NOTIMPL;
  void* p = nullptr;
  unsigned r = core->QueryInterface(CVString(u"tolvan_com_iid_iunknown"), &p);
  // On failure the new core is deleted here, and *out stays null.
  if (r != V_OK) {
    delete core;
    return r;
  }
  *out = static_cast<IVPelkoInterface*>(static_cast<IVInterface*>(p));
  return V_OK;
}

}  // namespace _tolvan_vi
