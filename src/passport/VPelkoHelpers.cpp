/*
 * Builds, signs and sends the passport requests and turns each reply or failure into one call on a
 * listener. Each derived helper checks its arguments, cancels its earlier request, fills a
 * PelkoParams and hands it to SendPost or SendGet of CVPelkoHelper. Those record the listener,
 * parameters and environment under m_lock and start the CVAsyncHttp request. The worker then calls
 * OnResult, which resends to the next domain, reports a failure through OnFailure, or passes the
 * body to OnReply, whose default parses JSON and maps it through the virtual ReplyCode. Overrides
 * of BuildGetUrl, OnReply, OnFailure and ReplyCode let each helper shape its URL and read its
 * reply.
 */
#include "passport/VPelkoHelpers.h"

#include <cjson/cJSON.h>

#include <string>

#include "vi/vos/vbase/VBundle.h"
#include "vi/vos/vbase/VCMMap.h"

namespace _tolvan_vi {

namespace {
// Appends one name/value pair with the value as given, so an empty string still adds the field;
// the filluname request sends empty zquss, ptoken and username this way.
void Put(PelkoParams& p, const char16_t* name, const CVString& value) {
  CVNameValuePair pair{CVString(name), value};
  p.Add(pair);
}
// Adds appid and tpl, and clientid and clientip only when client is true; the logout passes false,
// so its form has neither client field.
void PutIdentity(PelkoParams& p, const CVIdentify& id, bool client = true) {
  Put(p, u"appid", id.m_appId);
  if (client) {
    Put(p, u"clientid", id.m_clientId);
    Put(p, u"clientip", id.m_clientIp);
  }
  Put(p, u"tpl", id.m_tpl);
}
// Formats an int as decimal text: 2 gives "2" for the version field.
CVString Decimal(int v) {
  CVString s;
  s.Format(u"%d", v);
  return s;
}
// The registration texts are real JSON: quotes and backslashes in the values are escaped.
CVString RegText(const CVString& userName, const CVString* password, const CVString* phone) {
  // An empty userName is left out, and so are password and phonenum when their pointer is null.
  // User a"b\c, password pw and phone 138 print as
  // {"username":"a\"b\\c","password":"pw","phonenum":"138"}, while an empty name with two null
  // pointers prints {}.
  cJSON* o = cJSON_CreateObject();
  if (!userName.IsEmpty()) cJSON_AddStringToObject(o, "username", ToUtf8String(userName).c_str());
  if (password) cJSON_AddStringToObject(o, "password", ToUtf8String(*password).c_str());
  if (phone) cJSON_AddStringToObject(o, "phonenum", ToUtf8String(*phone).c_str());
  // The tree is deleted once printed; the printed text is a separate allocation, freed with
  // cJSON_free after it is copied.
  char* text = cJSON_PrintUnformatted(o);
  cJSON_Delete(o);
  CVString out;
  if (text) {
    std::string t(text);
    cJSON_free(text);
    // A UTF-8 byte never yields more than one UTF-16 unit, so t.size() + 1 units hold any result.
    // The string is then cut to the returned count, and a negative count leaves it empty. If
    // printing failed, out stays empty.
    std::u16string units(t.size() + 1, u'\0');
    int n = MultiByteToUnicode(kVCodePageUtf8, t.data(), static_cast<int>(t.size()), units.data());
    units.resize(static_cast<size_t>(n < 0 ? 0 : n));
    out = units.c_str();
  }
  return out;
}
}  // namespace

// Copies template, app id and key, client id and ip, data directory and environment; assigning an
// identity to itself returns at once.
CVIdentify& CVIdentify::operator=(const CVIdentify& o) {
  if (this == &o) return *this;
  m_tpl = o.m_tpl;
  m_appId = o.m_appId;
  m_appKey = o.m_appKey;
  m_clientId = o.m_clientId;
  m_clientIp = o.m_clientIp;
  m_dataDir = o.m_dataDir;
  m_environment = o.m_environment;
  return *this;
}

// The helper holds one reference on its request until the destructor's Release. m_ready records
// whether Init succeeded; without it SendPost and SendGet answer kPelkoNetwork and send nothing.
CVPelkoHelper::CVPelkoHelper(int endpoint) : m_endpoint(endpoint) {
  m_request = new CVAsyncHttp;
  m_request->AddRef();
  m_ready = m_request->Init() == V_OK;
  m_request->SetCallback(this);
}

// Cancels the request before dropping the reference taken in the constructor.
CVPelkoHelper::~CVPelkoHelper() {
  m_request->Cancel();
  m_request->Release();
}

// m_stopped is set under the lock, so any send or Resend that takes the lock afterwards sees
// Halted and sends nothing. The cancel comes after the lock is released because it waits for a
// result being handed over, and that hand-over may take the same lock.
void CVPelkoHelper::Stop() {
  {
    std::lock_guard<std::recursive_mutex> l(m_lock);
    m_stopped = true;
  }
  m_request->Cancel();
}

// m_lock is recursive, so the sends and Resend call this while already holding it.
bool CVPelkoHelper::Halted() {
  std::lock_guard<std::recursive_mutex> l(m_lock);
  return m_stopped;
}

void CVPelkoHelper::SetTimeout(int ms) { m_request->SetTimeout(ms); }

void CVPelkoHelper::Cancel() { m_request->Cancel(); }

IVPelkoEventCallBack* CVPelkoHelper::Listener() {
  std::lock_guard<std::recursive_mutex> l(m_lock);
  return m_listener;
}

// The params are signed with the app key before they are copied into m_params, so a resend posts
// the same signed fields. kPelkoSent only means the request started; its result arrives later
// through OnResult.
int CVPelkoHelper::SendPost(IVPelkoEventCallBack* listener, const CVIdentify& identity, PelkoParams& params) {
  PelkoSignRequest(params, identity.m_appKey);
  CVString url;
  PelkoGetUrl(m_endpoint, identity.m_environment, url);
  // Not under the lock: it waits for a result being handed over, which may take the lock.
  m_request->SetCallback(this);
  // Sent under the lock (as a resend is): a stop or cancel between the check and the send missed
  // the request, which then went out after it.
  std::lock_guard<std::recursive_mutex> l(m_lock);
  if (!m_ready || Halted()) return kPelkoNetwork;
  m_listener = listener;
  m_params = params;
  m_environment = identity.m_environment;
  m_isGet = false;
  m_request->SetPostFields(params);
  m_request->RequestPost(CVString(url), this);
  return kPelkoSent;
}

// A GET keeps only the stored string and the environment, and the virtual BuildGetUrl turns them
// into the URL. The picture and the event listener are kept apart because the image helper reports
// raw bytes to one and the other replies go to the other.
int CVPelkoHelper::SendGet(IVGetVerifyImageCallBack* picture, IVPelkoEventCallBack* listener,
                           const CVIdentify& identity, const CVString& stored) {
  CVString url;
  m_request->SetCallback(this);  // not under the lock, as in SendPost
  std::lock_guard<std::recursive_mutex> l(m_lock);
  if (!m_ready || Halted()) return kPelkoNetwork;
  m_listener = listener;
  m_picture = picture;
  m_stored = stored;
  m_environment = identity.m_environment;
  m_isGet = true;
  BuildGetUrl(url);
  m_request->RequestGet(CVString(url), this);
  return kPelkoSent;
}

// The base appends the stored string as it is, without encoding.
void CVPelkoHelper::BuildGetUrl(CVString& url) {
  PelkoGetUrl(m_endpoint, m_environment, url);
  url += m_stored;
}

// Repeats the last request from the fields the last send saved. A GET URL is rebuilt through
// BuildGetUrl, a POST URL through PelkoGetUrl, and the POST body comes from m_params. After a stop
// it sends nothing.
void CVPelkoHelper::Resend() {
  std::lock_guard<std::recursive_mutex> l(m_lock);
  if (Halted()) return;
  CVString url;
  if (m_isGet) {
    BuildGetUrl(url);
    m_request->RequestGet(CVString(url), this);
  } else {
    PelkoGetUrl(m_endpoint, m_environment, url);
    m_request->SetPostFields(m_params);
    m_request->RequestPost(CVString(url), this);
  }
}

// A failed transfer in environment 0 is sent again while PelkoNextDomain answers 1. Otherwise, and
// in any other environment, it ends in one failure: HTTP status 302 counts as a bad reply,
// anything else as a network failure. A successful result for another context is dropped without
// an event.
void CVPelkoHelper::OnResult(unsigned result, int httpStatus, void* context, const unsigned char* body, int length) {
  if (result != V_OK) {
    int environment;
    {
      std::lock_guard<std::recursive_mutex> l(m_lock);
      // Read under the lock because a send on another thread writes it.
      environment = m_environment;
    }
    if (environment == 0 && PelkoNextDomain() == 1) {
      Resend();
      return;
    }
    OnFailure(httpStatus == 302 ? kPelkoBadReply : kPelkoNetwork);
    return;
  }
  if (context != this) return;
  // An empty reply still ends the request with one result.
  if (!body || length <= 0) {
    OnFailure(kPelkoBadReply);
    return;
  }
  OnReply(body, length);
}

// The listener is read under the lock but called outside it, with an empty bundle; with no
// listener nothing is reported.
void CVPelkoHelper::OnFailure(int code) {
  if (IVPelkoEventCallBack* listener = Listener()) {
    CVBundle empty;
    listener->OnEvent(code, &empty);
  }
}

// Default mapping from the parsed reply to a result code; the logout helper overrides it.
int CVPelkoHelper::ReplyCode(const cJSON* root) { return PelkoReplyCode(root); }

void CVPelkoHelper::OnReply(const unsigned char* body, int length) {
  // Copied into a std::string so cJSON_Parse gets terminated text, since the body comes with a
  // length only.
  std::string text(reinterpret_cast<const char*>(body), static_cast<size_t>(length));
  ReportJson(text.c_str(), 0, false);
}

// cJSON decodes the reply's escapes itself, so the bundle is filled from the parsed tree: an
// escaped quote in a value cannot break it.
void CVPelkoHelper::ReportJson(const char* text, int, bool) {
  // Unparsable text gives kPelkoBadReply and an empty bundle. Parsed text that is not an object
  // still reports ReplyCode's result, but with an empty bundle. cJSON_Delete accepts the null root
  // of a failed parse.
  cJSON* root = cJSON_Parse(text);
  int code = root ? ReplyCode(root) : kPelkoBadReply;
  if (IVPelkoEventCallBack* listener = Listener()) {
    CVBundle bundle;
    if (root && cJSON_IsObject(root)) bundle.FillFromJson(root);
    listener->OnEvent(code, &bundle);
  }
  cJSON_Delete(root);
}

int CVSmsCodeHelper::GetSmsCode(IVPelkoEventCallBack* l, const CVIdentify& id, const CVString& phone,
                                const CVString& vcodeStr, const CVString& verifyCode) {
  // The Cancel makes a new call replace any earlier request of this helper. The phone is required,
  // and a vcodeStr needs its verifyCode; both go into the form only when vcodeStr is given.
  Cancel();
  if (phone.IsEmpty() || (!vcodeStr.IsEmpty() && verifyCode.IsEmpty())) return kPelkoBadParam;
  PelkoParams p;
  Put(p, u"phonenum", phone);
  PutIdentity(p, id);
  if (!vcodeStr.IsEmpty()) {
    Put(p, u"verifycode", verifyCode);
    Put(p, u"vcodestr", vcodeStr);
  }
  return SendPost(l, id, p);
}

int CVPhoneRegDataCheckHelper::RegDataCheck(IVPelkoEventCallBack* l, const CVIdentify& id, const CVString& phone,
                                            const CVString& userName, const CVString& password) {
  Cancel();
  // Only phone and password are required. An empty userName is left out of fields: phone 138 and
  // password pw give {"password":"pw","phonenum":"138"}.
  if (phone.IsEmpty() || password.IsEmpty()) return kPelkoBadParam;
  PelkoParams p;
  PutIdentity(p, id);
  Put(p, u"fields", RegText(userName, &password, &phone));
  return SendPost(l, id, p);
}

int CVPhoneRegVerifyHelper::PhoneRegVerify(IVPelkoEventCallBack* l, const CVIdentify& id, const CVString& phone,
                                           const CVString& smsCode, const CVString& userName,
                                           const CVString& password) {
  Cancel();
  // Here fields carries only the user name, or {} without one. Phone, SMS code and password travel
  // as separate fields, and an empty smsCode is still sent.
  if (phone.IsEmpty() || password.IsEmpty()) return kPelkoBadParam;
  PelkoParams p;
  PutIdentity(p, id);
  Put(p, u"fields", RegText(userName, nullptr, nullptr));
  Put(p, u"phonenum", phone);
  Put(p, u"smscode", smsCode);
  Put(p, u"passwd", password);
  return SendPost(l, id, p);
}

int CVLogaHelper::Loga(IVPelkoEventCallBack* l, const CVIdentify& id, const CVString& zquss, const CVString& ptoken,
                       const CVString& exTpl, int needCrypt, int version) {
  // No argument is checked. exTpl is added only when it is non-empty, and needCrypt and version go
  // as decimal text.
  Cancel();
  PelkoParams p;
  PutIdentity(p, id);
  Put(p, u"zquss", zquss);
  Put(p, u"ptoken", ptoken);
  if (!exTpl.IsEmpty()) Put(p, u"exTpl", exTpl);
  Put(p, u"needcrypt", Decimal(needCrypt));
  Put(p, u"version", Decimal(version));
  return SendPost(l, id, p);
}

int CVLogoutHelper::Logout(IVPelkoEventCallBack* l, const CVIdentify& id, const CVString& zquss,
                           const CVString& ptoken, const CVString& stoken) {
  // zqstoken is the MD5 hex of zquss followed by the app key; the form carries no client fields.
  Cancel();
  PelkoParams p;
  PutIdentity(p, id, false);
  Put(p, u"zquss", zquss);
  CVString token;
  PelkoMd5Hex(zquss + id.m_appKey, token);
  Put(p, u"zqstoken", token);
  Put(p, u"ptoken", ptoken);
  Put(p, u"stoken", stoken);
  return SendPost(l, id, p);
}

// Logout replies have their own mapping: errno "2" gives -302 here, where the default gives 2.
int CVLogoutHelper::ReplyCode(const cJSON* root) { return PelkoReplyLogoutCode(root); }

int CVFillUnameHelper::FillUname(IVPelkoEventCallBack* l, const CVIdentify& id, const CVString& zquss,
                                 const CVString& ptoken, const CVString& userName) {
  // No argument is checked; empty values are sent as empty fields.
  Cancel();
  PelkoParams p;
  PutIdentity(p, id);
  Put(p, u"zquss", zquss);
  Put(p, u"ptoken", ptoken);
  Put(p, u"username", userName);
  return SendPost(l, id, p);
}

int CVGetVerifyImageHelper::GetVerifyImage(IVGetVerifyImageCallBack* l, const CVIdentify& id,
                                           const CVString& vcodeStr) {
  // The callback goes to SendGet as the picture and no event listener is kept, so replies and
  // failures reach it only through this class's OnReply and OnFailure.
  Cancel();
  if (vcodeStr.IsEmpty()) return kPelkoBadParam;
  return SendGet(l, nullptr, id, vcodeStr);
}

// The code string comes from the server: encoded, it can add nothing to the request but its query.
void CVGetVerifyImageHelper::BuildGetUrl(CVString& url) {
  // "c0de" gives /cgi-bin/genimage?c0de. A value holding CR, LF, '-', ':' or spaces has each of
  // them percent-encoded.
  PelkoGetUrl(m_endpoint, m_environment, url);
  url += UrlEncode(m_stored);
}

// The image bytes reach the callback untouched with code 0; no JSON is read.
void CVGetVerifyImageHelper::OnReply(const unsigned char* body, int length) {
  IVGetVerifyImageCallBack* picture;
  {
    std::lock_guard<std::recursive_mutex> l(m_lock);
    picture = m_picture;
  }
  if (picture) picture->OnEvent(0, body, length);
}

// A failure reaches the picture callback with its code and no bytes.
void CVGetVerifyImageHelper::OnFailure(int code) {
  IVGetVerifyImageCallBack* picture;
  {
    std::lock_guard<std::recursive_mutex> l(m_lock);
    picture = m_picture;
  }
  if (picture) picture->OnEvent(code, nullptr, 0);
}

int CVSuggestNameHelper::GetSuggestName(IVPelkoEventCallBack* l, const CVIdentify& id, const CVString& userName) {
  Cancel();
  if (userName.IsEmpty()) return kPelkoBadParam;
  // The callback is the event listener here; no picture callback is kept.
  return SendGet(nullptr, l, id, userName);
}

// The user name "a b" gives /v2/?regnamesugg&username=a%20b.
void CVSuggestNameHelper::BuildGetUrl(CVString& url) {
  PelkoGetUrl(m_endpoint, m_environment, url);
  url += u"&username=";
  url += UrlEncode(m_stored);
}

// The reply is wrapped as a function call: x({...}).
void CVSuggestNameHelper::OnReply(const unsigned char* body, int length) {
  // Everything up to the first '(' is dropped and every trailing ')' removed, so
  // cb({"errno":0,"userexsit":1}) becomes the object inside. A body with no '(' passes on with
  // only its trailing ')' removed.
  std::string text(reinterpret_cast<const char*>(body), static_cast<size_t>(length));
  size_t open = text.find('(');
  if (open != std::string::npos) text = text.substr(open + 1);
  while (!text.empty() && text.back() == ')') text.pop_back();
  ReportJson(text.c_str(), 0, false);
}

}  // namespace _tolvan_vi
