#include "passport/VLoginHelper.h"

#include <cjson/cJSON.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "vi/vos/vbase/VBundle.h"
#include "vi/vos/vbase/VCMMap.h"

namespace _tolvan_vi {

namespace {
void Put(PelkoParams& p, const char16_t* name, const CVString& value) {
  CVNameValuePair pair{CVString(name), value};
  p.Add(pair);
}
CVString Decimal(int v) {
  CVString s;
  s.Format(u"%d", v);
  return s;
}
// Written beside the target and renamed over it, so a reader never meets half a file.
bool WriteAtomically(const std::string& path, const std::string& bytes) {
  std::string temp = path + ".tmp";
  {
    std::ofstream f(temp, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f.flush()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) std::filesystem::remove(temp, ec);
  return !ec;
}
}  // namespace

int CVGetLoginCerHelper::GetLoginCer(IVPelkoEventCallBack* listener, const CVIdentify& identity) {
  Cancel();
  return SendGet(nullptr, listener, identity, CVString());
}

void CVGetLoginCerHelper::OnReply(const unsigned char* body, int length) {
  std::string text(reinterpret_cast<const char*>(body), static_cast<size_t>(length));
  cJSON* root = cJSON_Parse(text.c_str());
  int code = kPelkoBadReply;
  const cJSON* e = root ? cJSON_GetObjectItem(root, "errno") : nullptr;
  if (e && ((cJSON_IsNumber(e) && e->valuedouble == 0) || (cJSON_IsString(e) && std::string(e->valuestring) == "0")))
    code = 0;
  if (IVPelkoEventCallBack* listener = Listener()) {
    CVBundle bundle;
    if (root && cJSON_IsObject(root)) bundle.FillFromJson(root);
    listener->OnEvent(code, &bundle);
  }
  cJSON_Delete(root);
}

// Each request restarts the other (a certificate resumes the login, a rejected login fetches a
// certificate again). A stopped helper starts neither, so once both have stopped (each waiting for
// a result it is handing over) nothing of either runs any more.
void CVLoginHelper::Stop() {
  CVPelkoHelper::Stop();
  m_cert.Stop();
}

// The same for a cancel, until the next login. The mark comes first: a certificate or rejection
// being handed over then starts nothing, and what one sent before the mark is cancelled below. The
// login's request goes before the fetch, so a fetch that a rejection started meanwhile goes too.
// A certificate that outlived the cancel resumed the login, which then sent and reported.
void CVLoginHelper::Cancel() {
  {
    std::lock_guard<std::recursive_mutex> l(m_lock);
    m_cancelled = true;
  }
  CVPelkoHelper::Cancel();
  m_cert.Cancel();
}

bool CVLoginHelper::Halted() {
  std::lock_guard<std::recursive_mutex> l(m_lock);
  return m_stopped || m_cancelled;
}

void CVLoginHelper::SetCryptType(int type) {
  std::lock_guard<std::recursive_mutex> l(m_lock);
  m_cryptType = type;
}

void CVLoginHelper::SetCertRetryCount(int count) {
  std::lock_guard<std::recursive_mutex> l(m_lock);
  m_fetchLimit = count;
}

void CVLoginHelper::SetLoginTimeout(int ms) {
  SetTimeout(ms);
  m_cert.SetTimeout(ms);
}

CVString CVLoginHelper::FilePath(const char16_t* name) {
  std::lock_guard<std::recursive_mutex> l(m_lock);
  return m_identity.m_dataDir + CVString(name);
}

int CVLoginHelper::LoadCachedCert() {
  std::string cer = ToUtf8String(FilePath(u"ssl_cer"));
  std::string id = ToUtf8String(FilePath(u"ssl_cer_id"));
  std::FILE* f = std::fopen(cer.c_str(), "rb");
  if (!f) return 0;
  std::fclose(f);
  f = std::fopen(id.c_str(), "rb");
  if (!f) return 0;
  int value = 0;
  if (std::fscanf(f, "%d", &value) == 1) {
    std::lock_guard<std::recursive_mutex> l(m_lock);
    m_certId = value;
  }
  std::fclose(f);
  return 1;
}

// The reply is checked before anything is written, so a reply without "cert" leaves a good
// certificate in place.
int CVLoginHelper::SaveCert(CVBundle* bundle) {
  if (!bundle) return 0;
  CVString* cert = bundle->GetString(CVString(u"cert"));
  if (!cert || cert->IsEmpty()) return 0;
  // One that cannot encrypt would be kept across launches and refuse every login.
  if (!PelkoCertUsable(ToUtf8String(*cert))) return 0;
  int id = bundle->GetInt(CVString(u"cert_id"));
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", id);
  if (!WriteAtomically(ToUtf8String(FilePath(u"ssl_cer")), ToUtf8String(*cert))) return 0;
  if (!WriteAtomically(ToUtf8String(FilePath(u"ssl_cer_id")), digits)) return 0;
  std::lock_guard<std::recursive_mutex> l(m_lock);
  m_certId = id;
  return 1;
}

int CVLoginHelper::Login(IVPelkoEventCallBack* listener, const CVIdentify& identity, int isPhone,
                         const CVString& userName, const CVString& password, const CVString& vcodeStr,
                         const CVString& verifyCode, int loginType) {
  Cancel();
  bool fetch;
  {
    std::lock_guard<std::recursive_mutex> l(m_lock);
    m_cancelled = false;
    m_identity = identity;
    m_listener = listener;
    m_isPhone = isPhone;
    m_userName = userName;
    m_password = password;
    m_vcodeStr = vcodeStr;
    m_verifyCode = verifyCode;
    m_loginType = loginType;
    m_droppedCert = false;
    fetch = m_cryptType == 3 && m_certId == -1;
  }
  if (fetch && !LoadCachedCert()) return FetchCert(identity, false);
  return Send(false);
}

void CVLoginHelper::Report(int code) {
  if (Halted()) return;
  if (IVPelkoEventCallBack* listener = Listener()) {
    CVBundle empty;
    listener->OnEvent(code, &empty);
  }
}

// A step that did not send answers its caller; on a resumed login nobody hears that answer, so
// the listener does.
int CVLoginHelper::Finish(int code, bool resumed) {
  if (code != kPelkoSent && resumed) Report(code);
  return code;
}

int CVLoginHelper::FetchCert(const CVIdentify& identity, bool resumed) {
  int r = m_cert.GetLoginCer(this, identity);
  return Finish(r == kPelkoSent ? r : kPelkoNoCert, resumed);
}

int CVLoginHelper::Send(bool resumed) {
  std::unique_lock<std::recursive_mutex> l(m_lock);
  if (m_userName.IsEmpty() || m_password.IsEmpty() || (!m_vcodeStr.IsEmpty() && m_verifyCode.IsEmpty())) {
    l.unlock();
    return Finish(kPelkoBadParam, resumed);
  }
  PelkoParams p;
  Put(p, u"appid", m_identity.m_appId);
  Put(p, u"crypttype", Decimal(m_cryptType));
  Put(p, u"isphone", Decimal(m_isPhone));
  Put(p, u"tpl", m_identity.m_tpl);
  Put(p, u"login_type", Decimal(m_loginType));
  if (m_cryptType == 3 && m_certId != -1) Put(p, u"cert_id", Decimal(m_certId));
  if (!m_vcodeStr.IsEmpty()) {
    CVString code, str;
    PelkoToUtf8Text(m_verifyCode, code);
    PelkoToUtf8Text(m_vcodeStr, str);
    Put(p, u"verifycode", code);
    Put(p, u"vcodestr", str);
  }
  Put(p, u"username", m_userName);
  int failed = 0;
  if (m_cryptType == 1) {
    CVString encoded;
    if (PelkoBase64OfText(m_password, encoded)) Put(p, u"password", encoded);
    else failed = kPelkoBadParam;
  } else if (m_cryptType == 3) {
    // The password's own UTF-8 bytes, U+0001 and the local time as 14 digits, in one RSA block.
    std::string block = ToUtf8String(m_password);
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "\x01%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    block += stamp;
    std::string path = ToUtf8String(m_identity.m_dataDir + CVString(u"ssl_cer"));
    CVString encrypted;
    int r = PelkoRsaEncrypt(path.c_str(), reinterpret_cast<const unsigned char*>(block.data()),
                            static_cast<int>(block.size()), encrypted);
    // Never an empty or clear password on the wire. A password too long for the key is the
    // caller's: the certificate stays and no fetch is spent on it.
    if (r == 1) Put(p, u"password", encrypted);
    else failed = r == kPelkoRsaTooLong ? kPelkoBadParam : kPelkoNoCert;
    // A stored certificate that cannot encrypt would refuse every later login: it goes, and one
    // fresh certificate (a counted fetch) gets its chance.
    if (failed == kPelkoNoCert && !m_droppedCert && m_fetches < m_fetchLimit && !Halted()) {
      m_droppedCert = true;
      ++m_fetches;
      std::remove(path.c_str());
      std::remove(ToUtf8String(m_identity.m_dataDir + CVString(u"ssl_cer_id")).c_str());
      m_certId = -1;
      CVIdentify identity = m_identity;
      l.unlock();
      return FetchCert(identity, resumed);
    }
  }
  if (failed) {
    l.unlock();
    return Finish(failed, resumed);
  }
  CVIdentify identity = m_identity;
  l.unlock();
  return Finish(SendPost(Listener(), identity, p), resumed);
}

void CVLoginHelper::FetchAgainOrFail() {
  bool again;
  CVIdentify identity;
  {
    std::lock_guard<std::recursive_mutex> l(m_lock);
    if (Halted()) return;
    again = m_fetches < m_fetchLimit;
    if (again) ++m_fetches;
    identity = m_identity;
  }
  if (again) FetchCert(identity, true);
  else Report(kPelkoNoCert);
}

void CVLoginHelper::OnEvent(int code, CVBundle* result) {
  if (Halted()) return;
  if (code != 0) {
    FetchAgainOrFail();
    return;
  }
  if (!SaveCert(result)) {
    Report(kPelkoNoCert);
    return;
  }
  Send(true);
}

void CVLoginHelper::OnReply(const unsigned char* body, int length) {
  std::string text(reinterpret_cast<const char*>(body), static_cast<size_t>(length));
  cJSON* root = cJSON_Parse(text.c_str());
  int code = root ? PelkoReplyCode(root) : kPelkoBadReply;
  if (code == -5 || code == -6) {
    // The service rejected the certificate: fetch a new one and resend the login after it.
    cJSON_Delete(root);
    FetchAgainOrFail();
    return;
  }
  if (IVPelkoEventCallBack* listener = Listener()) {
    CVBundle bundle;
    if (root && cJSON_IsObject(root)) bundle.FillFromJson(root);
    listener->OnEvent(code, &bundle);
  }
  cJSON_Delete(root);
}

}  // namespace _tolvan_vi
