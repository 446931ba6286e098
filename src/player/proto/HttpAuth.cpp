/*
 * Handles HTTP Basic and Digest client authentication. credentialsFromUrl takes a user and
 * password from a URL's userinfo, handleAuthChallenge turns a challenge value into an
 * HttpAuthState, handleAuthInfo takes a next nonce from a later reply, and authResponse builds the
 * header value that answers the state. Digest answers use MD5 (plain or MD5-sess) and qop auth
 * when it is offered, and each answer advances the state's nonce count, so the same state is
 * passed to successive answers. Values holding control bytes are refused because they would be
 * echoed into request headers. setClientNonceFunction can fix the client nonce.
 */
#include "player/proto/HttpAuth.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <strings.h>
#include <vector>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace ovd::proto {

namespace {

// gNonce is set by setClientNonceFunction; clientNonce copies it under the lock and calls the copy
// outside it.
std::mutex gNonceMutex;
std::function<std::string()> gNonce;

// Bytes below 0x20 and DEL (0x7f), which include CR and LF.
bool controlByte(char c) {
  auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7f;
}

bool anyControl(const std::string& s) { return std::any_of(s.begin(), s.end(), controlByte); }

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A valid escape needs two hex digits after '%': "a%41" gives "aA", while "%4" or "%zz" are kept
// as written.
std::string percentDecode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Lowercase, high nibble first: the byte 0xAB gives "ab".
std::string toHex(const unsigned char* data, std::size_t n) {
  static const char* kDigits = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 15]);
  }
  return out;
}

// Empty when the digest fails; otherwise 32 lowercase hex characters.
std::string md5Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &len, EVP_md5(), nullptr) != 1) return {};
  return toHex(digest, len);
}

// EVP_EncodeBlock writes 4 characters per started 3-byte group plus a NUL, hence the +1; e.g.
// "user:pw" (7 bytes) gives 12 characters.
std::string base64(const std::string& text) {
  std::vector<unsigned char> out(4 * ((text.size() + 2) / 3) + 1);
  int n = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
  return std::string(reinterpret_cast<char*>(out.data()), static_cast<std::size_t>(std::max(n, 0)));
}

std::string clientNonce() {
  std::function<std::string()> fixed;
  {
    std::lock_guard lock(gNonceMutex);
    fixed = gNonce;
  }
  // Without an override, 8 random bytes give a 16-character hex nonce.
  if (fixed) return fixed();
  unsigned char bytes[8] = {};
  RAND_bytes(bytes, sizeof bytes);
  return toHex(bytes, sizeof bytes);
}

// A quoted-string: the quote and the backslash escaped.
std::string quoted(const std::string& s) {
  // e.g. a"b\c becomes "a\"b\\c".
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// key=value and key="quoted value" pairs separated by commas or spaces. False when a value holds
// a control byte: it would go back on the wire in the answer.
template <typename Each>
bool parseParams(std::string_view p, Each each) {
  // Pairs are handed to each as they are parsed, so pairs before a rejected one have already been
  // applied. e.g. realm="a b", qop="auth,auth-int" gives realm "a b" and qop "auth,auth-int"; keys
  // are not trimmed.
  std::size_t i = 0;
  for (;;) {
    while (i < p.size() && (p[i] == ' ' || p[i] == '\t' || p[i] == ',')) ++i;
    if (i >= p.size()) return true;
    std::size_t eq = p.find('=', i);
    // A trailing token without '=' ends the parse as a success.
    if (eq == std::string_view::npos) return true;
    std::string key(p.substr(i, eq - i));
    i = eq + 1;
    std::string value;
    if (i < p.size() && p[i] == '"') {
      ++i;
      while (i < p.size() && p[i] != '"') {
        if (p[i] == '\\') {
          // A backslash as the last byte ends the value there.
          if (i + 1 >= p.size()) break;
          value.push_back(p[i + 1]);
          i += 2;
        } else {
          value.push_back(p[i++]);
        }
      }
      // Skips the closing quote; an unterminated quote takes the rest of the input as the value.
      if (i < p.size()) ++i;
    } else {
      while (i < p.size() && !isSpace(p[i]) && p[i] != ',') value.push_back(p[i++]);
    }
    if (anyControl(key) || anyControl(value)) return false;
    each(key, value);
  }
}

// "auth" when the offered qop list holds it; "" when none was offered; "-" when only others were.
std::string chooseQop(const std::string& offered) {
  if (offered.empty()) return "";
  std::size_t i = 0;
  // e.g. "auth-int, auth" gives tokens "auth-int" and "auth", which trim to "auth"; "auth-int"
  // alone gives "-". A trailing comma only adds an empty token.
  while (i <= offered.size()) {
    std::size_t end = offered.find(',', i);
    if (end == std::string::npos) end = offered.size();
    std::string token(offered.substr(i, end - i));
    token.erase(0, token.find_first_not_of(" \t"));
    token.erase(token.find_last_not_of(" \t") + 1);
    if (strcasecmp(token.c_str(), "auth") == 0) return "auth";
    i = end + 1;
  }
  return "-";
}

bool startsWithScheme(std::string_view value, const char* scheme, std::string_view* rest) {
  std::size_t n = std::char_traits<char>::length(scheme);
  // The comparison ignores case, and the scheme must be followed by a space, a tab or the end, so
  // "Digestx" is not Digest. The rest keeps its leading space.
  if (value.size() < n || strncasecmp(value.data(), scheme, n) != 0) return false;
  if (value.size() > n && value[n] != ' ' && value[n] != '\t') return false;
  *rest = value.substr(n);
  return true;
}

}  // namespace

// True with no credentials when there is no scheme, no '@' or no ':' in the userinfo; false only
// when the decoded values hold control bytes. The last '@' of the authority and the first ':'
// split the parts, so "a%40b:p@w@host" gives user "a@b" and password "p@w".
bool credentialsFromUrl(const std::string& url, HttpCredentials* out) {
  *out = {};
  std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return true;
  std::size_t start = scheme + 3;
  std::size_t end = url.find_first_of("/?#", start);
  std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  std::size_t at = authority.rfind('@');
  if (at == std::string::npos) return true;
  std::string userinfo = authority.substr(0, at);
  std::size_t colon = userinfo.find(':');
  if (colon == std::string::npos) return true;
  out->user = percentDecode(std::string_view(userinfo).substr(0, colon));
  out->password = percentDecode(std::string_view(userinfo).substr(colon + 1));
  if (anyControl(out->user) || anyControl(out->password)) {
    *out = {};
    return false;
  }
  out->present = true;
  return true;
}

void handleAuthChallenge(HttpAuthState& state, std::string_view value) {
  while (!value.empty() && isSpace(value.front())) value.remove_prefix(1);
  std::string_view rest;
  if (startsWithScheme(value, "Basic", &rest)) {
    // Once Digest is known, a Basic challenge in the same reply cannot downgrade it.
    if (state.type == HttpAuthType::Digest) return;
    std::string realm;
    if (!parseParams(rest, [&](const std::string& k, const std::string& v) {
          if (strcasecmp(k.c_str(), "realm") == 0) realm = v;
        })) {
      // A challenge with a control byte leaves the state as it was.
      return;
    }
    // Resetting drops any Digest nonce and count left from before.
    state = {};
    state.type = HttpAuthType::Basic;
    state.realm = realm;
  } else if (startsWithScheme(value, "Digest", &rest)) {
    // A new Digest challenge replaces the whole state, so nothing from the earlier challenge, its
    // nonce count included, carries over.
    HttpAuthState fresh;
    fresh.type = HttpAuthType::Digest;
    std::string stale;
    if (!parseParams(rest, [&](const std::string& k, const std::string& v) {
          const char* key = k.c_str();
          if (strcasecmp(key, "realm") == 0) fresh.realm = v;
          else if (strcasecmp(key, "nonce") == 0) fresh.nonce = v;
          else if (strcasecmp(key, "opaque") == 0) fresh.opaque = v;
          else if (strcasecmp(key, "algorithm") == 0) fresh.algorithm = v;
          else if (strcasecmp(key, "qop") == 0) fresh.qop = v;
          else if (strcasecmp(key, "stale") == 0) stale = v;
        })) {
      return;
    }
    fresh.qop = chooseQop(fresh.qop);
    // Only "true" in any case marks the nonce stale; a missing stale parameter leaves it unmarked.
    fresh.stale = strcasecmp(stale.c_str(), "true") == 0;
    state = fresh;
  }
}

void handleAuthInfo(HttpAuthState& state, std::string_view value) {
  if (state.type != HttpAuthType::Digest) return;
  // Only nextnonce is taken; the nonce count goes on from where it was, and a rejected parse is
  // ignored.
  parseParams(value, [&](const std::string& k, const std::string& v) {
    if (strcasecmp(k.c_str(), "nextnonce") == 0) state.nonce = v;
  });
}

bool canAnswer(const HttpAuthState& state, const HttpCredentials& credentials) {
  if (!credentials.present) return false;
  if (state.type == HttpAuthType::Basic) return true;
  if (state.type != HttpAuthType::Digest) return false;
  const char* alg = state.algorithm.c_str();
  // A qop of "-" means the server offered only qop values other than auth, which cannot be
  // answered.
  bool knownAlgorithm = state.algorithm.empty() || strcasecmp(alg, "MD5") == 0 || strcasecmp(alg, "MD5-sess") == 0;
  return knownAlgorithm && state.qop != "-";
}

std::string authResponse(HttpAuthState& state, const HttpCredentials& credentials, const std::string& uri,
                         const char* method) {
  // The answer clears the stale mark; the server sets it again when the nonce is out of date.
  state.stale = false;
  // Returns empty when there are no credentials or the challenge cannot be answered; the stale
  // mark is cleared either way.
  if (!canAnswer(state, credentials)) return {};
  if (state.type == HttpAuthType::Basic) return "Basic " + base64(credentials.user + ":" + credentials.password);

  // Counted before use, so the first answer sends nc=00000001.
  ++state.nonceCount;
  char nc[9];
  std::snprintf(nc, sizeof nc, "%08x", state.nonceCount);
  std::string cnonce = clientNonce();
  std::string ha1 = md5Hex(credentials.user + ":" + state.realm + ":" + credentials.password);
  // MD5-sess rehashes HA1 with the nonce and this answer's client nonce.
  if (strcasecmp(state.algorithm.c_str(), "MD5-sess") == 0) ha1 = md5Hex(ha1 + ":" + state.nonce + ":" + cnonce);
  std::string ha2 = md5Hex(std::string(method) + ":" + uri);
  // With no qop offered, the response omits nc, cnonce and qop from the hash.
  std::string response = state.qop.empty()
                             ? md5Hex(ha1 + ":" + state.nonce + ":" + ha2)
                             : md5Hex(ha1 + ":" + state.nonce + ":" + nc + ":" + cnonce + ":" + state.qop + ":" + ha2);
  std::string out = "Digest username=" + quoted(credentials.user) + ",realm=" + quoted(state.realm) +
                    ",nonce=" + quoted(state.nonce) + ",uri=" + quoted(uri) + ",response=" + quoted(response);
  // algorithm, qop and nc are sent unquoted, with algorithm exactly as the server spelled it.
  if (!state.algorithm.empty()) out += ",algorithm=" + state.algorithm;
  if (!state.opaque.empty()) out += ",opaque=" + quoted(state.opaque);
  if (!state.qop.empty()) out += ",qop=" + state.qop + ",cnonce=" + quoted(cnonce) + ",nc=" + nc;
  return out;
}

// An empty function brings back random nonces.
void setClientNonceFunction(std::function<std::string()> nonce) {
  std::lock_guard lock(gNonceMutex);
  gNonce = std::move(nonce);
}

}  // namespace ovd::proto
