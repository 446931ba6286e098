/*
 * Keeps the roses each uid has given and the diamond orders in one process-wide State behind one
 * mutex, and answers the gift and trade scripts from it. Roses given are counted per uid against a
 * limit of five. An order is stored under a new trade number and returned as a percent-encoded
 * order string. A later notify for that trade number with status "1" is confirmed once, by setting
 * the order's reported flag.
 */
#include "tools/demo-server/demo_gifts.h"

#include <map>
#include <mutex>
#include <string>

#include "tools/demo-server/demo_server.h"

namespace demo {
namespace {

constexpr int kRosesADay = 5;

struct Order {
  std::string uid, tuid, type;
  int num = 0;
  bool reported = false;
};

struct State {
  std::mutex lock;
  std::map<std::string, int> given;  // uid -> roses given today
  std::map<std::string, Order> orders;
  // Grows by one per order and is not put back by resetGifts, so trade numbers keep rising for the
  // life of the process.
  long long nextTrade = 202405010001;
};

State& state() {
  static State s;
  return s;
}

std::string param(const httplib::Request& req, const char* name) {
  return req.has_param(name) ? req.get_param_value(name) : std::string();
}

// Only a string made wholly of the number counts. "12x" stops after 2 of 3 characters, and "" or
// "x" throw; each of these gives -1, which every caller refuses as less than 1.
int number(const std::string& text) {
  try {
    std::size_t used = 0;
    const int n = std::stoi(text, &used);
    return used == text.size() ? n : -1;
  } catch (...) {
    return -1;
  }
}

// Keeps letters, digits, '-', '_' and '.' and writes every other byte as %XX in upper-case hex, so
// '"' becomes "%22" and '=' becomes "%3D". UTF-8 text is encoded byte by byte.
std::string percentEncoded(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_' || c == '.')
      out += static_cast<char>(c);
    else
      out += std::string("%") + hex[c >> 4] + hex[c & 15];
  }
  return out;
}

void json(httplib::Response& res, const std::string& body) { res.set_content(body, "application/json; charset=utf-8"); }

}  // namespace

void resetGifts() {
  std::lock_guard lock(state().lock);
  state().given.clear();
  state().orders.clear();
}

bool serveGifts(const httplib::Request& req, httplib::Response& res) {
  const std::string& path = req.path;
  auto& s = state();
  if (path == "/photos/LOGIC/gift/get_remain.php") {
    std::lock_guard lock(s.lock);
    // operator[] enters an unseen uid at 0, so a new user has all five left.
    const int left = kRosesADay - s.given[param(req, "uid")];
    json(res, R"({"status":0,"desc":"","remain":")" + std::to_string(left) +
                  R"(","prompt":"每天可以免费送出5朵玫瑰，玫瑰会增加对方的人气值。"})");
    return true;
  }
  if (path == "/photos/LOGIC/gift/add.php") {
    const int num = number(param(req, "num"));
    std::lock_guard lock(s.lock);
    int& given = s.given[param(req, "uid")];
    // With 2 given, num 4 makes 6 > 5 and is refused, while num 3 reaches exactly 5. Nothing is
    // counted on a refusal.
    if (num < 1 || given + num > kRosesADay || param(req, "tuid").empty()) {
      json(res, R"({"status":-1,"desc":"今天的玫瑰不够了"})");
      return true;
    }
    given += num;
    json(res, R"({"status":0,"desc":""})");
    return true;
  }
  if (path == "/photos/LOGIC/trade/get_pinfo.php") {
    json(res, R"({"status":0,"desc":"","num":[1,6,66,99,520,1314],"price":"6",)"
              R"("prompt":"钻石6元一颗，付款成功后立即送出，并为你增加财富值。"})");
    return true;
  }
  if (path == "/photos/LOGIC/trade/order.php") {
    const int num = number(param(req, "num"));
    if (num < 1 || param(req, "tuid").empty()) {
      json(res, R"({"status":-1,"desc":"订单参数不对"})");
      return true;
    }
    std::string trade;
    {
      std::lock_guard lock(s.lock);
      trade = "KL" + std::to_string(s.nextTrade++);
      s.orders[trade] = {param(req, "uid"), param(req, "tuid"), param(req, "type"), num, false};
    }
    char fee[32];
    // Six per diamond with two decimals, so 66 gives "396.00".
    std::snprintf(fee, sizeof fee, "%d.00", 6 * num);
    const std::string order = R"(partner="2088000000000001"&seller_id="pay@kalimora.example"&out_trade_no=")" + trade +
                              R"("&subject="钻石"&body=")" + std::to_string(num) + R"(颗钻石"&total_fee=")" + fee +
                              R"("&notify_url="http://app.kalimora.example/photos/LOGIC/trade/app_notify.php")";
    json(res, R"({"status":0,"desc":"","data":")" + percentEncoded(order) + R"(","sign":"a2FsaW1vcmEtZGVtby1zaWduYXR1cmU="})");
    return true;
  }
  if (path == "/photos/LOGIC/trade/app_notify.php") {
    std::lock_guard lock(s.lock);
    auto it = s.orders.find(param(req, "trade_no"));
    if (it == s.orders.end() || it->second.reported || param(req, "status") != "1") {
      json(res, R"({"status":-1,"desc":"订单未支付"})");
      return true;
    }
    it->second.reported = true;
    json(res, R"({"status":0,"desc":"","prompt":"支付成功，)" + std::to_string(it->second.num) + R"(颗钻石已送出"})");
    return true;
  }
  return false;
}

}  // namespace demo
