// The login helper and the certificate helper it fetches the login certificate with.
#pragma once

#include "passport/VPelkoHelpers.h"

namespace _tolvan_vi {

class CVGetLoginCerHelper : public CVPelkoHelper {
 public:
  CVGetLoginCerHelper() : CVPelkoHelper(kPelkoCert) {}
  int GetLoginCer(IVPelkoEventCallBack* listener, const CVIdentify& identity);

 protected:
  void OnReply(const unsigned char* body, int length) override;
};

class CVLoginHelper : public CVPelkoHelper, public IVPelkoEventCallBack {
 public:
  CVLoginHelper() : CVPelkoHelper(kPelkoLogin) {}
  // Stops the certificate fetch too: each request restarts the other.
  void Stop() override;
  // Cancels the certificate fetch too, and nothing of the login starts again until the next one.
  void Cancel() override;

  int Login(IVPelkoEventCallBack* listener, const CVIdentify& identity, int isPhone, const CVString& userName,
            const CVString& password, const CVString& vcodeStr, const CVString& verifyCode, int loginType);
  // The certificate's arrival (or failure), from the certificate helper.
  void OnEvent(int code, CVBundle* result) override;
  void SetCryptType(int type);
  void SetCertRetryCount(int count);
  void SetLoginTimeout(int ms);
  int LoadCachedCert();
  int SaveCert(CVBundle* bundle);

 protected:
  void OnReply(const unsigned char* body, int length) override;
  bool Halted() override;

 private:
  // Sends the stored login; a resumed login reports its own refusal, since nobody hears its answer.
  int Send(bool resumed);
  void FetchAgainOrFail();
  void Report(int code);
  CVString FilePath(const char16_t* name);
  int Finish(int code, bool resumed);
  int FetchCert(const CVIdentify& identity, bool resumed);

  CVOwned<CVGetLoginCerHelper> m_cert;
  int m_certId = -1;
  int m_isPhone = 0;
  CVString m_userName;
  CVString m_password;
  CVString m_vcodeStr;
  CVString m_verifyCode;
  int m_loginType = 3;
  CVIdentify m_identity;
  bool m_cancelled = false;  // since the last cancel; the next login clears it
  bool m_droppedCert = false;  // this login already dropped a certificate it could not encrypt with
  int m_fetches = 0;
  int m_fetchLimit = 3;
  int m_cryptType = 3;
};

}  // namespace _tolvan_vi
