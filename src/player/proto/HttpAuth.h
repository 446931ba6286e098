// Basic and Digest authentication of the kit's HTTP client: credentials from a URL's
// "user:password@", the challenges of 401 and 407 replies, and the header values that answer them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ovd::proto {

// A URL's credentials, percent-escapes decoded; present only when the user part holds a colon.
struct HttpCredentials {
  bool present = false;
  std::string user, password;
};
// False when the credentials hold a control byte once decoded: they would end a header early.
bool credentialsFromUrl(const std::string& url, HttpCredentials* out);

enum class HttpAuthType { None, Basic, Digest };

struct HttpAuthState {
  HttpAuthType type = HttpAuthType::None;
  std::string realm, nonce, opaque, algorithm, qop;
  bool stale = false;
  std::uint32_t nonceCount = 0;
};

// One WWW-Authenticate or Proxy-Authenticate value. Digest wins over Basic whatever their order;
// another scheme, or a challenge holding a control byte, is ignored.
void handleAuthChallenge(HttpAuthState& state, std::string_view value);
// An Authentication-Info value: its "nextnonce" replaces the nonce.
void handleAuthInfo(HttpAuthState& state, std::string_view value);
// Whether `authResponse` can answer the challenge held (a Digest algorithm or qop the client
// does not know cannot be answered).
bool canAnswer(const HttpAuthState& state, const HttpCredentials& credentials);
// The Authorization (or Proxy-Authorization) value for a `method` request of `uri`; empty when
// there is nothing to answer with. A Digest answer counts its nonce.
std::string authResponse(HttpAuthState& state, const HttpCredentials& credentials, const std::string& uri,
                         const char* method);

// The client nonce of Digest answers is random; tests fix it (none restores the random one).
void setClientNonceFunction(std::function<std::string()> nonce);

}  // namespace ovd::proto
