// The request helpers of the passport core: each builds, signs and sends one kind of request and
// turns its reply into a result code and a bundle for the listener.
#pragma once

#include <mutex>

#include "passport/PelkoUtil.h"
#include "passport/VPelko.h"

namespace _tolvan_vi {

// A helper is owned as a CVOwned<Helper>, which stops it before any part of it goes.
class CVPelkoHelper : public IVAsyncHttpCallback {
 public:
  explicit CVPelkoHelper(int endpoint);
  CVPelkoHelper(const CVPelkoHelper&) = delete;
  CVPelkoHelper& operator=(const CVPelkoHelper&) = delete;

  void SetTimeout(int ms);
  // Cancels the request (a login its certificate fetch too); a result being handed over on another
  // thread is waited for.
  virtual void Cancel();
  // Starts nothing more and cancels the request; a result being handed over is waited for. Once
  // it returns the worker no longer calls into the helper.
  virtual void Stop();
  void OnResult(unsigned result, int httpStatus, void* context, const unsigned char* body, int length) override;
  void OnProgress(int, void*) override {}
  int AddRef() override { return ++m_refCount; }

 protected:
  ~CVPelkoHelper() override;
  // SendPost and SendGet answer -200 at once when the request could not be set up (no socket
  // worker, or the process's connections used up) or the helper is halted. They check and send
  // under m_lock, so a stop or cancel either comes first or finds the request to cancel.
  int SendPost(IVPelkoEventCallBack* listener, const CVIdentify& identity, PelkoParams& params);
  int SendGet(IVGetVerifyImageCallBack* picture, IVPelkoEventCallBack* listener, const CVIdentify& identity,
              const CVString& stored);
  void Resend();
  virtual void BuildGetUrl(CVString& url);
  // A reply body as it arrived (not null); the default reads JSON with "errno".
  virtual void OnReply(const unsigned char* body, int length);
  virtual void OnFailure(int code);
  virtual int ReplyCode(const struct cJSON* root);
  void ReportJson(const char* text, int code, bool parsed);
  IVPelkoEventCallBack* Listener();
  // Nothing more is to start: the helper is stopping (a login also: it was cancelled). Takes m_lock.
  virtual bool Halted();

  int m_refCount = 0;
  int m_endpoint;
  bool m_isGet = false;
  CVAsyncHttp* m_request = nullptr;
  bool m_ready = false;  // the request has its connection and the worker runs
  std::recursive_mutex m_lock;  // the fields below: written by a send, read by the worker
  bool m_stopped = false;
  IVPelkoEventCallBack* m_listener = nullptr;
  IVGetVerifyImageCallBack* m_picture = nullptr;
  int m_environment = 0;
  PelkoParams m_params;
  CVString m_stored;  // the code string or user name of a GET, for a resend
};

class CVSmsCodeHelper : public CVPelkoHelper {
 public:
  CVSmsCodeHelper() : CVPelkoHelper(kPelkoApplyRegCode) {}
  int GetSmsCode(IVPelkoEventCallBack* l, const CVIdentify& id, const CVString& phone, const CVString& vcodeStr,
                 const CVString& verifyCode);
};

class CVPhoneRegDataCheckHelper : public CVPelkoHelper {
 public:
  CVPhoneRegDataCheckHelper() : CVPelkoHelper(kPelkoRegDataCheck) {}
  int RegDataCheck(IVPelkoEventCallBack* l, const CVIdentify& id, const CVString& phone, const CVString& userName,
                   const CVString& password);
};

class CVPhoneRegVerifyHelper : public CVPelkoHelper {
 public:
  CVPhoneRegVerifyHelper() : CVPelkoHelper(kPelkoPhoneRegVerify) {}
  int PhoneRegVerify(IVPelkoEventCallBack* l, const CVIdentify& id, const CVString& phone, const CVString& smsCode,
                     const CVString& userName, const CVString& password);
};

class CVLogaHelper : public CVPelkoHelper {
 public:
  CVLogaHelper() : CVPelkoHelper(kPelkoLoga) {}
  int Loga(IVPelkoEventCallBack* l, const CVIdentify& id, const CVString& zquss, const CVString& ptoken,
           const CVString& exTpl, int needCrypt, int version);
};

class CVLogoutHelper : public CVPelkoHelper {
 public:
  CVLogoutHelper() : CVPelkoHelper(kPelkoLogout) {}
  int Logout(IVPelkoEventCallBack* l, const CVIdentify& id, const CVString& zquss, const CVString& ptoken,
             const CVString& stoken);

 protected:
  int ReplyCode(const struct cJSON* root) override;
};

class CVFillUnameHelper : public CVPelkoHelper {
 public:
  CVFillUnameHelper() : CVPelkoHelper(kPelkoFillUname) {}
  int FillUname(IVPelkoEventCallBack* l, const CVIdentify& id, const CVString& zquss, const CVString& ptoken,
                const CVString& userName);
};

class CVGetVerifyImageHelper : public CVPelkoHelper {
 public:
  CVGetVerifyImageHelper() : CVPelkoHelper(kPelkoGenImage) {}
  int GetVerifyImage(IVGetVerifyImageCallBack* l, const CVIdentify& id, const CVString& vcodeStr);

 protected:
  void BuildGetUrl(CVString& url) override;
  void OnReply(const unsigned char* body, int length) override;
  void OnFailure(int code) override;
};

class CVSuggestNameHelper : public CVPelkoHelper {
 public:
  CVSuggestNameHelper() : CVPelkoHelper(kPelkoRegNameSugg) {}
  int GetSuggestName(IVPelkoEventCallBack* l, const CVIdentify& id, const CVString& userName);

 protected:
  void BuildGetUrl(CVString& url) override;
  void OnReply(const unsigned char* body, int length) override;
};

// The worker may be inside a helper's result when its owner lets it go; stopping in the most
// derived destructor waits for that while every part of the helper is still there (the base's own
// destructor would wait only after the derived parts, and their virtual functions, had gone).
template <class Helper>
class CVOwned final : public Helper {
 public:
  ~CVOwned() override { this->Stop(); }
};

}  // namespace _tolvan_vi
