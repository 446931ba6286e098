// Passport wire helpers: endpoints, result codes, request signing, text encodings and the
// process-wide choice of passport host (remembered in "dms.bin").
#pragma once

#include <string>

#include "vi/com/http/VAsyncHttp.h"
#include "vi/vos/vbase/VArray.h"
#include "vi/vos/vbase/VString.h"

struct cJSON;

namespace _tolvan_vi {

using PelkoParams = CVArray<CVNameValuePair, CVNameValuePair&>;

// Result codes made by the library itself; server codes pass through PelkoNormalizeErrno.
enum PelkoResultCode {
  kPelkoOk = 0,
  kPelkoBadReply = -100,
  kPelkoSent = -101,
  kPelkoNotInit = -102,
  kPelkoBadParam = -103,
  kPelkoNoCert = -105,
  kPelkoNetwork = -200,
};

enum PelkoEndpoint {
  kPelkoApplyRegCode = 1,
  kPelkoRegDataCheck = 2,
  kPelkoPhoneRegVerify = 3,
  kPelkoLogin = 4,
  kPelkoLoga = 5,
  kPelkoLogout = 6,
  kPelkoGenImage = 7,
  kPelkoCert = 8,
  kPelkoRegNameSugg = 9,
  kPelkoFillUname = 10,
};

// Deployment settings of this app's passport service.
namespace pelko_hosts {
inline constexpr const char16_t* kMain = u"http://passport.kalimora.example";
inline constexpr const char16_t* kAlternate = u"http://passport2.kalimora.example";
inline constexpr const char16_t* kFixed[4] = {u"http://192.0.2.10", u"http://192.0.2.11", u"http://192.0.2.12",
                                               u"http://192.0.2.13"};
inline constexpr const char16_t* kCertUrl = u"http://cert.kalimora.example/sslcrypt/get_last_cert";
inline constexpr const char16_t* kQa = u"https://passport-qa.kalimora.example";
inline constexpr const char16_t* kRd = u"http://passport-rd.kalimora.example";
}  // namespace pelko_hosts

bool operator>(const CVString& a, const CVString& b);

// A new zero-terminated Base64 text (free with free()); null when it cannot be allocated.
char* PelkoBase64Encode(const unsigned char* bytes, int length);
void PelkoSortParams(PelkoParams& params);
void PelkoJoinParams(const PelkoParams& params, CVString& out);
void PelkoMd5Hex(const CVString& text, CVString& out);
void PelkoSignParams(const PelkoParams& params, CVString& out);
// Sorts, signs with ("sign_key", key) appended to a copy only, and appends "sig".
void PelkoSignRequest(PelkoParams& params, const CVString& appKey);
void PelkoToUtf8Text(const CVString& text, CVString& out);
// Base64 of the text's UTF-8 bytes; 0 when the block cannot be allocated.
int PelkoBase64OfText(const CVString& text, CVString& out);
// 1 and the Base64 ciphertext of `bytes` under the PEM certificate's RSA key (PKCS #1 v1.5).
// `out` is untouched on failure: 0 when the certificate is of no use (no file, no certificate, no
// RSA key, the encryption fails), kPelkoRsaTooLong when the key is fine but `bytes` do not fit
// one block (the key's size less 11 bytes).
inline constexpr int kPelkoRsaTooLong = -1;
int PelkoRsaEncrypt(const char* certPath, const unsigned char* bytes, int length, CVString& out);
// 1 when the text is a PEM certificate with an RSA public key, the kind the login encrypts with.
int PelkoCertUsable(const std::string& pem);
// Backslash-u escapes become the units they name; other bytes are read as UTF-8.
void PelkoUnescapeUnicode(const char* reply, CVString& out);
void PelkoGetUrl(int endpoint, int environment, CVString& out);
int PelkoNormalizeErrno(int serverErrno, int* out = nullptr);
int PelkoNormalizeLogoutErrno(int serverErrno, int* out = nullptr);
// The reply's "errno" (member names ignore case) as a result code: a number by its integer
// value, true as 1, numeric text as its number; anything else, or no member, gives -100.
int PelkoReplyCode(const cJSON* root);
int PelkoReplyLogoutCode(const cJSON* root);

void PelkoSetDomain(const CVString& domain);
int PelkoLoadDomainState(const CVString& dataDir);
int PelkoSaveDomainState();
int PelkoNextDomain();
CVString PelkoCurrentDomain();
// For tests: the initial host choice, nothing persisted.
void PelkoResetDomainState();

}  // namespace _tolvan_vi
