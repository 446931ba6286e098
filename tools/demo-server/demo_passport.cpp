/*
 * Answers the passport endpoints from an in-memory account table, choosing the reply by request
 * path alone. Login decrypts the submitted password with a key pair made once per process and
 * compares it with the table. The registration paths check and add names in the same table under
 * one mutex, so a name added by phoneregverify then passes login and is refused by regdatacheck.
 * The certificate path hands out that key pair's certificate, and genimage serves the first PNG
 * under root/pictures.
 */
#include "tools/demo-server/demo_passport.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "src/passport/PelkoTestSupport.h"

namespace demo {

namespace {

const pelko_test::KeyPair& Keys() {
  // Made on first use and kept for the process, so the certificate handed out and the key used to
  // decrypt always belong together.
  static const pelko_test::KeyPair keys = pelko_test::MakeKeyPair(1024);
  return keys;
}

// Escapes only newline, quote and backslash, which covers the PEM text and user names placed
// inside JSON strings here.
std::string JsonText(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += "\\n";
    else if (c == '"' || c == '\\') out += std::string("\\") + c;
    else out += c;
  }
  return out;
}

constexpr const char* kAccount = R"("zquss":"demo-zquss","ptoken":"demo-ptoken","stoken":"demo-stoken")";

void Json(httplib::Response& res, const std::string& body) { res.set_content(body, "application/json"); }

// Accounts registered while the server runs: user name to password. "demo" is always taken.
std::mutex gAccountsMutex;
std::map<std::string, std::string>& Accounts() {
  static std::map<std::string, std::string> accounts{{"demo", "kalimora1"}};
  return accounts;
}

// The user name of a registration's "fields" text ({"username":"...",...}); "" without one.
std::string FieldsUserName(const httplib::Request& req) {
  std::smatch m;
  const std::string fields = req.get_param_value("fields");
  // The pattern allows escaped characters such as \" inside the name; the match is returned still
  // escaped.
  if (std::regex_search(fields, m, std::regex("\"username\":\"((?:[^\"\\\\]|\\\\.)*)\""))) return m[1];
  return "";
}

std::string AccountReply(const std::string& name) {
  return std::string(R"({"errno":0,"uname":")") + JsonText(name) + R"(","uid":"10001","weakpass":0,)" + kAccount + "}";
}

}  // namespace

bool servePassport(const std::filesystem::path& root, const httplib::Request& req, httplib::Response& res) {
  const std::string& p = req.path;
  if (p == "/sslcrypt/get_last_cert") {
    Json(res, R"({"errno":0,"cert":")" + JsonText(Keys().certPem) + R"(","cert_id":1})");
  } else if (p == "/v2/pelko/login") {
    // Decryption runs before the lock, which covers only the account table.
    std::string block = pelko_test::Decrypt(Keys().keyPem, req.get_param_value("password"));
    std::smatch m;
    std::string password;
    // The decrypted block must be the password followed by \x01 and fourteen digits. Any other
    // block leaves password empty, and an empty password matches no stored account that has a
    // non-empty password.
    if (std::regex_match(block, m, std::regex("([\\s\\S]*)\x01[0-9]{14}"))) password = m[1];
    const std::string name = req.get_param_value("username");
    std::lock_guard lock(gAccountsMutex);
    auto found = Accounts().find(name);
    // errno 2 answers an unknown name; errno 4 answers a known name with the wrong password.
    if (found != Accounts().end() && password == found->second) Json(res, AccountReply(name));
    else if (found == Accounts().end()) Json(res, R"({"errno":2})");
    else Json(res, R"({"errno":4})");
  } else if (p == "/v2/pelko/applyregcode") {
    Json(res, R"({"errno":0})");
  } else if (p == "/v2/pelko/regdatacheck/") {
    std::lock_guard lock(gAccountsMutex);
    // 110003 when the name from fields is already in the table, 0 otherwise.
    Json(res, Accounts().count(FieldsUserName(req)) ? R"({"errno":110003})" : R"({"errno":0})");
  } else if (p == "/v2/pelko/phoneregverify") {
    // The SMS code of every registration is "123456"; the new name then logs in.
    const std::string name = FieldsUserName(req);
    std::lock_guard lock(gAccountsMutex);
    // The SMS code is checked before the name, so a wrong code answers 130004 even for a name that
    // is taken.
    if (req.get_param_value("smscode") != "123456") {
      Json(res, R"({"errno":130004})");
    } else if (Accounts().count(name)) {
      Json(res, R"({"errno":110003})");
    } else {
      // An empty name still gets a success reply but is not stored.
      if (!name.empty()) Accounts()[name] = req.get_param_value("passwd");
      Json(res, std::string(R"({"errno":0,)") + kAccount + "}");
    }
  } else if (p == "/v2/pelko/center/filluname") {
    Json(res, std::string(R"({"errno":0,)") + kAccount + "}");
  } else if (p == "/v2/pelko/loga") {
    Json(res, R"({"errno":0,"auth":"demo-auth"})");
  } else if (p == "/pelko/logout") {
    Json(res, R"({"errno":0,"uid":"10001","uname":"demo","zquss":"demo-zquss"})");
  } else if (p == "/v2/" && req.target.find("?regnamesugg") != std::string::npos) {
    res.set_content(R"(cb({"errno":0,"userexsit":1,"suggnames":["demo2014","demo_2"],"index":0,"type":0}))",
                    "text/javascript");
  } else if (p == "/cgi-bin/genimage") {
    // A picture drawn by the demo scripts stands for the verification code.
    std::vector<std::filesystem::path> pngs;
    std::error_code ec;
    // A missing folder sets ec instead of throwing, which leaves the list empty.
    for (const auto& e : std::filesystem::directory_iterator(root / "pictures", ec))
      if (e.path().extension() == ".png") pngs.push_back(e.path());
    // Sorting makes the same picture come back on every call, whatever order the directory lists.
    std::sort(pngs.begin(), pngs.end());
    if (pngs.empty()) {
      res.status = 404;
      // Still returns true: this was a passport call, and it is answered with 404.
      return true;
    }
    std::ifstream f(pngs.front(), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    res.set_content(s.str(), "image/png");
  } else {
    return false;
  }
  return true;
}

}  // namespace demo
