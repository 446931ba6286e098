/*
 * Builds passport requests and reads their replies. Parameters are sorted, joined as name=value
 * pairs and hashed with MD5 to make the "sig" parameter; text is turned into UTF-8, Base64, or RSA
 * ciphertext under a certificate file; and reply "errno" values are mapped onto a fixed set of
 * result codes. One process-wide DomainState, guarded by its mutex, holds the host list and the
 * current host. PelkoLoadDomainState fills it from "dms.bin", and only after that does a switch
 * persist. PelkoNextDomain steps down the list and rewrites the file, and PelkoGetUrl builds
 * endpoint URLs from the current host.
 */
#include "passport/PelkoUtil.h"

#include <cjson/cJSON.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "vi/com/util/MD5.h"
#include "vi/vos/vbase/VCMMap.h"
#include "vi/vos/vsi/VFile.h"

namespace _tolvan_vi {

namespace {

// UTF-8 never yields more UTF-16 units than it has bytes, so length units plus a terminator are
// enough. A negative conversion result gives an empty string.
CVString FromUtf8(const char* bytes, int length) {
  if (length <= 0) return {};
  std::vector<char16_t> units(static_cast<size_t>(length) + 1, 0);
  int n = MultiByteToUnicode(kVCodePageUtf8, bytes, length, units.data());
  if (n < 0) n = 0;
  units[static_cast<size_t>(n)] = 0;
  return CVString(units.data());
}

// Numeric text: optional blanks, an optional sign and decimal digits, nothing else.
bool ParseInt(const char* text, int* out) {
  if (!text) return false;
  while (*text == ' ' || *text == '\t') ++text;
  if (!*text) return false;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (end == text || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end) return false;
  *out = static_cast<int>(v);
  return true;
}

// Truncates toward zero, so 4.9 becomes 4. It clamps to the int range and reads NaN as 0.
int NumberValue(const cJSON* item) {
  double d = item->valuedouble;
  if (std::isnan(d)) return 0;
  if (d >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (d <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(d);
}

// The host choice: written on the caller's thread (initialisation) and on the network worker
// (switches), so it is locked.
struct DomainState {
  std::mutex lock;
  // current normally equals list[index], but PelkoSetDomain can replace it without moving index.
  CVString current{pelko_hosts::kMain};
  // Slots 2 and 3 are redrawn from the fixed hosts by PelkoLoadDomainState.
  CVString list[4] = {CVString(pelko_hosts::kMain), CVString(pelko_hosts::kAlternate),
                      CVString(pelko_hosts::kFixed[0]), CVString(pelko_hosts::kFixed[1])};
  int index = 0;
  unsigned switchTime = 0;
  // An empty path means switches are not written to disk.
  CVString statePath;
};

DomainState& State() {
  static DomainState* state = new DomainState;  // outlives every worker at exit
  return *state;
}

// Only "no such file" (or no such folder on the way) counts as missing. The path is read as the
// file layer opens it, backslashes as slashes.
bool StateFileMissing(const CVString& path) {
  CVString p(path);
  p.Replace(u'\\', u'/');
  struct stat st {};
  // Any other stat failure, such as no permission, returns false, so the caller still tries the
  // open.
  return ::stat(ToUtf8String(p).c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// Writes 8 bytes, each 4-byte value least significant byte first: the switch time, then the index.
// Returns 1 only when both writes complete. The caller must hold s.lock.
int SaveLocked(DomainState& s) {
  if (s.statePath.IsEmpty()) return 0;
  CVFile f;
  if (!f.Open(s.statePath, CVFile::modeWrite | CVFile::modeCreate)) return 0;
  unsigned char bytes[8];
  unsigned t = s.switchTime;
  auto idx = static_cast<unsigned>(s.index);
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<unsigned char>(t >> (8 * i));
    bytes[4 + i] = static_cast<unsigned char>(idx >> (8 * i));
  }
  int ok = f.Write(bytes, 4) == 4;
  ok = ok && f.Write(bytes + 4, 4) == 4;
  f.Close();
  return ok ? 1 : 0;
}

}  // namespace

// PelkoSortParams orders names by CVString::Compare through this operator.
bool operator>(const CVString& a, const CVString& b) { return a.Compare(b) > 0; }

// Needs 4 output characters per started group of 3 bytes, plus a terminator. For 2 bytes that is
// 4*1+1 = 5, enough for "YWI=". A negative length, or null bytes with a positive length, gives "".
char* PelkoBase64Encode(const unsigned char* bytes, int length) {
  if (length < 0 || (length > 0 && !bytes)) length = 0;
  size_t size = 4 * ((static_cast<size_t>(length) + 2) / 3) + 1;
  auto* out = static_cast<char*>(std::malloc(size));
  if (!out) return nullptr;
  out[0] = 0;
  if (length > 0) EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out), bytes, length);
  return out;
}

// Swaps only when a name is strictly greater, so pairs with equal names keep their order, as the
// duplicate "appid" in the tests needs.
void PelkoSortParams(PelkoParams& params) {
  int n = params.GetSize();
  for (int i = 0; i + 1 < n; ++i)
    for (int j = 0; j + 1 < n - i; ++j)
      if (params[j].name > params[j + 1].name) std::swap(params[j], params[j + 1]);
}

// Values are not escaped, so "a&b=c" goes in as it is. With no params, out is left unchanged.
void PelkoJoinParams(const PelkoParams& params, CVString& out) {
  if (params.GetSize() == 0) return;
  CVString joined;
  for (int i = 0; i < params.GetSize(); ++i) {
    if (i) joined += u"&";
    joined += params[i].name;
    joined += u"=";
    joined += params[i].value;
  }
  out = joined;
}

void PelkoMd5Hex(const CVString& text, CVString& out) {
  // The hash is taken over the UTF-8 bytes, not the UTF-16 units.
  std::string bytes = ToUtf8String(text);
  char hex[33] = {0};
  if (bytes.empty()) {
    // The digest of no bytes.
    std::strcpy(hex, "d41d8cd98f00b204e9800998ecf8427e");
  } else {
    MD5::GetHexDigest(hex, bytes.data(), static_cast<unsigned>(bytes.size()));
  }
  out = hex;
}

// The joined text holds the app key and the password block: it is never logged.
void PelkoSignParams(const PelkoParams& params, CVString& out) {
  // With no params, out keeps its old value; otherwise it is cleared and replaced by the digest.
  if (params.GetSize() == 0) return;
  out.Empty();
  CVString joined;
  PelkoJoinParams(params, joined);
  PelkoMd5Hex(joined, out);
}

void PelkoSignRequest(PelkoParams& params, const CVString& appKey) {
  // Sorting comes first so the signature covers the sorted order. "sign_key" is added only to the
  // copy after sorting, so it is hashed last and never sent. "sig" is then appended last to the
  // real list.
  PelkoSortParams(params);
  PelkoParams signedCopy(params);
  CVNameValuePair key{CVString(u"sign_key"), appKey};
  signedCopy.Add(key);
  CVNameValuePair sig{CVString(u"sig"), CVString()};
  PelkoSignParams(signedCopy, sig.value);
  params.Add(sig);
}

void PelkoToUtf8Text(const CVString& text, CVString& out) {
  std::string bytes = ToUtf8String(text);
  out = bytes.c_str();  // read back as code page 0
}

int PelkoBase64OfText(const CVString& text, CVString& out) {
  std::string bytes = ToUtf8String(text);
  char* b64 = PelkoBase64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  if (!b64) return 0;
  out = b64;
  std::free(b64);
  return 1;
}

int PelkoCertUsable(const std::string& pem) {
  // BIO_new_mem_buf takes an int length, hence the INT_MAX limit.
  if (pem.empty() || pem.size() > INT_MAX) return 0;
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* cert = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(bio);
  if (!cert) return 0;
  EVP_PKEY* key = X509_get_pubkey(cert);
  X509_free(cert);
  int usable = key && EVP_PKEY_base_id(key) == EVP_PKEY_RSA ? 1 : 0;
  EVP_PKEY_free(key);
  return usable;
}

int PelkoRsaEncrypt(const char* certPath, const unsigned char* bytes, int length, CVString& out) {
  if (!certPath || !*certPath || !bytes || length < 0) return 0;
  std::FILE* f = std::fopen(certPath, "rb");
  if (!f) return 0;
  X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  if (!cert) return 0;
  EVP_PKEY* key = X509_get_pubkey(cert);
  X509_free(cert);
  if (!key) return 0;
  // PKCS #1 v1.5 padding takes 11 bytes of each block. A 1024-bit key has 128-byte blocks, so at
  // most 117 bytes fit. This is checked before encrypting so that an oversized input is told apart
  // from a failure.
  if (EVP_PKEY_base_id(key) == EVP_PKEY_RSA && length > EVP_PKEY_get_size(key) - 11) {
    EVP_PKEY_free(key);
    return kPelkoRsaTooLong;
  }
  int result = 0;
  EVP_PKEY_CTX* ctx = nullptr;
  if (EVP_PKEY_base_id(key) == EVP_PKEY_RSA && (ctx = EVP_PKEY_CTX_new(key, nullptr)) &&
      EVP_PKEY_encrypt_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1) {
    size_t size = 0;
    std::vector<unsigned char> cipher;
    // The first call only reports the largest output size; the second fills the buffer and sets
    // size to the real length. out is assigned only after both calls succeed.
    if (EVP_PKEY_encrypt(ctx, nullptr, &size, bytes, static_cast<size_t>(length)) == 1) {
      cipher.resize(size);
      if (EVP_PKEY_encrypt(ctx, cipher.data(), &size, bytes, static_cast<size_t>(length)) == 1 && size > 0) {
        char* b64 = PelkoBase64Encode(cipher.data(), static_cast<int>(size));
        if (b64) {
          out = b64;
          std::free(b64);
          result = 1;
        }
      }
    }
  }
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(key);
  return result;
}

void PelkoUnescapeUnicode(const char* reply, CVString& out) {
  CVString result;
  if (!reply) {
    out = result;
    return;
  }
  int length = static_cast<int>(std::strlen(reply));
  int run = 0;  // start of the plain bytes not yet appended
  auto flush = [&](int end) {
    if (end > run) result += FromUtf8(reply + run, end - run);
  };
  int pos = 0;
  while (pos < length) {
    if (reply[pos] == '\\' && pos + 5 < length && reply[pos + 1] == 'u') {
      flush(pos);
      unsigned value = 0;
      for (int i = 0; i < 4; ++i) {
        char c = reply[pos + 2 + i];
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        // A non-hex character ends the value early, but the full six characters are still skipped.
        if (digit < 0) break;
        value = value * 16 + static_cast<unsigned>(digit);
      }
      // Each escape adds one UTF-16 unit, so an escaped surrogate pair forms one character. A
      // value of 0 adds nothing.
      if (value) result += static_cast<char16_t>(value);
      pos += 6;
      run = pos;
    } else {
      ++pos;
    }
  }
  flush(length);
  out = result;
}

// The second argument is not used. kPelkoCert always returns the fixed certificate URL, whatever
// the current host. Endpoints outside 1 to 10 give the bare host.
void PelkoGetUrl(int endpoint, int, CVString& out) {
  static const char16_t* const kPaths[] = {
      nullptr, u"/v2/pelko/applyregcode", u"/v2/pelko/regdatacheck/", u"/v2/pelko/phoneregverify",
      u"/v2/pelko/login", u"/v2/pelko/loga", u"/pelko/logout", u"/cgi-bin/genimage?", nullptr,
      u"/v2/?regnamesugg", u"/v2/pelko/center/filluname"};
  if (endpoint == kPelkoCert) {
    out = pelko_hosts::kCertUrl;
    return;
  }
  CVString url = PelkoCurrentDomain();
  if (endpoint >= 1 && endpoint <= 10 && kPaths[endpoint]) url += kPaths[endpoint];
  out = url;
}

int PelkoNormalizeErrno(int e, int* out) {
  static const int kKept[] = {-200,   -106,   -105,   -104,   -103,   -102,   -101,   -6,     -5,     -4,
                              -3,     -2,     -1,     0,      1,      2,      4,      6,      16,     257,
                              100001, 100002, 100003, 100005, 100008, 100014, 110003, 110012, 110013, 110024,
                              110031, 120013, 130001, 130003, 130004, 130005, 130007, 130010, 130016, 130017,
                              130018, 130019, 130020, 130021, 130022, 130025, 140003, 140004, 140005, 140008,
                              160100, 160102, 160103, 160104, 160105, 160106, 160107, 160110, 160111, 210000,
                              210001, 210002, 210003};
  // Three server codes are renamed (110000 to 0, 110002 to 1, 110032 to 257), listed codes pass
  // through unchanged, and anything else becomes kPelkoBadReply.
  int code = kPelkoBadReply;
  if (e == 110000) code = 0;
  else if (e == 110002) code = 1;
  else if (e == 110032) code = 257;
  else if (std::find(std::begin(kKept), std::end(kKept), e) != std::end(kKept)) code = e;
  if (out) *out = code;
  return code;
}

int PelkoNormalizeLogoutErrno(int e, int* out) {
  int code = kPelkoBadReply;
  // 1 to 3 map to -301 to -303 (2 gives -302), -4 to -1 are kept, 0 stays 0, and anything else
  // becomes kPelkoBadReply.
  if (e == 0) code = 0;
  else if (e >= 1 && e <= 3) code = -300 - e;
  else if (e >= -4 && e <= -1) code = e;
  if (out) *out = code;
  return code;
}

namespace {
// 1 and the raw errno, or 0 when the reply holds none that can be read.
int RawErrno(const cJSON* root, int* value) {
  if (!root || !cJSON_IsObject(root)) return 0;
  // cJSON_GetObjectItem matches names without regard to case, so "ERRNO" is found too.
  const cJSON* item = cJSON_GetObjectItem(root, "errno");
  if (!item) return 0;
  if (cJSON_IsNumber(item)) *value = NumberValue(item);
  else if (cJSON_IsTrue(item)) *value = 1;
  else if (cJSON_IsString(item)) return ParseInt(item->valuestring, value) ? 1 : 0;
  else *value = 0;
  return 1;
}
}  // namespace

int PelkoReplyCode(const cJSON* root) {
  int e = 0;
  return RawErrno(root, &e) ? PelkoNormalizeErrno(e) : kPelkoBadReply;
}

int PelkoReplyLogoutCode(const cJSON* root) {
  if (!root || !cJSON_IsObject(root)) return kPelkoBadReply;
  const cJSON* item = cJSON_GetObjectItem(root, "errno");
  // Unlike PelkoReplyCode, only numbers and strings are accepted here, so true gives
  // kPelkoBadReply.
  if (!item || !(cJSON_IsNumber(item) || cJSON_IsString(item))) return kPelkoBadReply;
  int e = 0;
  return RawErrno(root, &e) ? PelkoNormalizeLogoutErrno(e) : kPelkoBadReply;
}

void PelkoSetDomain(const CVString& domain) {
  // An empty domain is ignored, and index is left as it is.
  if (domain.IsEmpty()) return;
  DomainState& s = State();
  std::lock_guard<std::mutex> l(s.lock);
  s.current = domain;
}

CVString PelkoCurrentDomain() {
  DomainState& s = State();
  std::lock_guard<std::mutex> l(s.lock);
  return s.current;
}

int PelkoLoadDomainState(const CVString& dataDir) {
  DomainState& s = State();
  std::lock_guard<std::mutex> l(s.lock);
  // Two different fixed addresses, drawn anew at every initialisation.
  std::minstd_rand rng(static_cast<unsigned>(std::time(nullptr)));
  const char16_t* fixed[4] = {pelko_hosts::kFixed[0], pelko_hosts::kFixed[1], pelko_hosts::kFixed[2],
                              pelko_hosts::kFixed[3]};
  // i picks slot 2. Moving fixed[3] into slot i leaves the three unpicked hosts in fixed[0..2], so
  // slot 3 always differs from slot 2. For example, i = 1 leaves {fixed[0], fixed[3], fixed[2]} to
  // choose from.
  unsigned i = rng() % 4;
  s.list[2] = fixed[i];
  if (i != 3) fixed[i] = fixed[3];
  s.list[3] = fixed[rng() % 3];
  auto now = static_cast<unsigned>(std::time(nullptr));
  // dataDir must end with a separator, since the file name is appended directly.
  s.statePath = dataDir;
  s.statePath += u"dms.bin";
  // No file is the first run, not a fault: the file layer would report the failed open as an
  // error line. Any other reason it cannot be read still goes through the open and is reported.
  CVFile f;
  if (StateFileMissing(s.statePath) || !f.Open(s.statePath, CVFile::modeRead)) {
    // index and current are left as they were, and statePath is kept, so later switches create the
    // file.
    s.switchTime = now;
    return 1;
  }
  unsigned char b[4];
  if (f.Read(b, 4) == 4) {
    unsigned t = b[0] | b[1] << 8 | b[2] << 16 | static_cast<unsigned>(b[3]) << 24;
    // The file is used only if its time is not in the future and at most 2592000 seconds old.
    if (t <= now && now - t <= 2592000u && f.Read(b, 4) == 4) {
      int idx = static_cast<int>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<unsigned>(b[3]) << 24);
      if (idx >= 0 && idx <= 3) {
        // A saved last slot is reloaded as slot 2. The freshly drawn host then becomes current,
        // and one more switch remains.
        if (idx == 3) idx = 2;
        s.switchTime = t;
        s.index = idx;
        s.current = s.list[idx];
        return 1;
      }
    }
  }
  // A bad file is deleted and statePath is cleared, so no switch is written after it. current is
  // left untouched.
  f.Close();
  CVFile::Remove(s.statePath.GetBuffer());
  s.index = 0;
  s.statePath.Empty();
  return 0;
}

int PelkoSaveDomainState() {
  DomainState& s = State();
  std::lock_guard<std::mutex> l(s.lock);
  return SaveLocked(s);
}

int PelkoNextDomain() {
  DomainState& s = State();
  std::lock_guard<std::mutex> l(s.lock);
  // At the end of the list, returns 0 and stays on the last host.
  if (s.index >= 3) {
    s.index = 3;
    return 0;
  }
  ++s.index;
  // The new index is saved, with the switch time, before current is updated.
  if (!s.statePath.IsEmpty()) {
    s.switchTime = static_cast<unsigned>(std::time(nullptr));
    SaveLocked(s);
  }
  s.current = s.list[s.index];
  return 1;
}

// Clearing statePath stops any later switch from touching disk.
void PelkoResetDomainState() {
  DomainState& s = State();
  std::lock_guard<std::mutex> l(s.lock);
  s.current = pelko_hosts::kMain;
  s.list[0] = pelko_hosts::kMain;
  s.list[1] = pelko_hosts::kAlternate;
  s.list[2] = pelko_hosts::kFixed[0];
  s.list[3] = pelko_hosts::kFixed[1];
  s.index = 0;
  s.switchTime = 0;
  s.statePath.Empty();
}

}  // namespace _tolvan_vi
