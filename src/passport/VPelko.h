// The passport core behind IVPelkoInterface: the caller's identity and one request helper per
// operation. Every operation answers a PelkoResultCode at once; after -101 exactly one result
// follows through the listener, on the network worker.
#pragma once

#include "vi/com/http/VAsyncHttp.h"
#include "vi/vos/vbase/VString.h"

namespace _tolvan_vi {

class CVBundle;

class IVPelkoEventCallBack {
 public:
  // The bundle belongs to the caller and lives only during the call.
  virtual void OnEvent(int code, CVBundle* result) = 0;

 protected:
  virtual ~IVPelkoEventCallBack() = default;
};

class IVGetVerifyImageCallBack {
 public:
  virtual void OnEvent(int code, const unsigned char* bytes, int length) = 0;

 protected:
  virtual ~IVGetVerifyImageCallBack() = default;
};

class CVIdentify {
 public:
  CVIdentify() = default;
  CVIdentify(const CVIdentify& other) { *this = other; }
  CVIdentify& operator=(const CVIdentify& other);
  virtual ~CVIdentify() = default;

  CVString m_tpl;
  CVString m_appId;
  CVString m_appKey;
  CVString m_clientId;
  CVString m_clientIp;
  CVString m_dataDir;  // ends with a separator
  int m_environment = 0;
};

class IVPelkoInterface : public IVInterface {
 public:
  virtual int Cancel() = 0;
  virtual int Init(int environment, const CVString& clientId, const CVString& tpl, const CVString& appId,
                   const CVString& appKey, const CVString& dataDir) = 0;
  virtual int GetSmsCode(IVPelkoEventCallBack* listener, const CVString& phone, const CVString& vcodeStr,
                         const CVString& verifyCode) = 0;
  virtual int RegDataCheck(IVPelkoEventCallBack* listener, const CVString& phone, const CVString& userName,
                           const CVString& password) = 0;
  virtual int PhoneRegVerify(IVPelkoEventCallBack* listener, const CVString& phone, const CVString& smsCode,
                             const CVString& userName, const CVString& password) = 0;
  virtual int Login(IVPelkoEventCallBack* listener, int isPhone, const CVString& userName, const CVString& password,
                    const CVString& vcodeStr, const CVString& verifyCode, int loginType) = 0;
  virtual int GetVerifyImage(IVGetVerifyImageCallBack* listener, const CVString& vcodeStr) = 0;
  virtual int GetSuggestName(IVPelkoEventCallBack* listener, const CVString& userName) = 0;
  virtual int Loga(IVPelkoEventCallBack* listener, const CVString& zquss, const CVString& ptoken,
                   const CVString& exTpl, int needCrypt, int version) = 0;
  virtual int Logout(IVPelkoEventCallBack* listener, const CVString& zquss, const CVString& ptoken,
                     const CVString& stoken) = 0;
  virtual int FillUname(IVPelkoEventCallBack* listener, const CVString& zquss, const CVString& ptoken,
                        const CVString& userName) = 0;
  virtual void SetCryptType(int type) = 0;
  virtual void SetTimeout(int ms) = 0;
  virtual void SetCertRetryCount(int count) = 0;
  virtual void SetDomain(const CVString& domain) = 0;
};

// 0 and the core with the caller's one reference in `out`; the name is not examined.
unsigned PelkoCreateInstance(const CVString& name, IVPelkoInterface** out);

}  // namespace _tolvan_vi
