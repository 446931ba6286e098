// The app's one door to the passport core: each request operation answers at once whether the
// request is under way; its one result reaches the delegate later, on the main thread.
#pragma once

#include <memory>
#include <string>

#include "platform/core/value.h"

namespace _tolvan_vi {
class CVString;
class IVPelkoInterface;
}  // namespace _tolvan_vi

// The event record: name is the event kind; object the result code in decimal (pictures: their
// bytes, or null); userInfo a dictionary of the reply's fields, or null.
struct VPelkoEvent {
  std::string name;
  pf::Value object;
  pf::Value userInfo;
};

class VPelkoComDelegate {
 public:
  virtual ~VPelkoComDelegate() = default;
  virtual void onPelkoEvent(const VPelkoEvent&) {}
  virtual void onVerifyCodeImgEvent(const VPelkoEvent&) {}
};

class VPelkoListeners;

class VPelkoComAdapter : public std::enable_shared_from_this<VPelkoComAdapter> {
 public:
  static constexpr const char* kDefaultKey = "7e3a91c4d2f05b86a1e4c7d90b3f25e6";

  static std::shared_ptr<VPelkoComAdapter> init();
  static std::shared_ptr<VPelkoComAdapter> initWithAppid_andTpl_andAppKey_andImei_andDelegate(
      const std::string& appid, const std::string& tpl, const std::string& key, const std::string& imei,
      std::weak_ptr<VPelkoComDelegate> delegate);
  ~VPelkoComAdapter();
  VPelkoComAdapter(const VPelkoComAdapter&) = delete;
  VPelkoComAdapter& operator=(const VPelkoComAdapter&) = delete;

  int environmentType() const { return environmentType_; }
  void setEnvironmentType(int type) { environmentType_ = type; }
  int cyptType() const { return cyptType_; }
  void setCyptType(int type) { cyptType_ = type; }
  std::weak_ptr<VPelkoComDelegate> delegate() const { return delegate_; }
  void setDelegate(std::weak_ptr<VPelkoComDelegate> d) { delegate_ = std::move(d); }
  const std::string& imei() const { return imei_; }
  void setImei(const std::string& s) { imei_ = s; }
  const std::string& tpl() const { return tpl_; }
  void setTpl(const std::string& s) { tpl_ = s; }
  const std::string& appid() const { return appid_; }
  void setAppid(const std::string& s) { appid_ = s; }
  const std::string& key() const { return key_; }
  void setKey(const std::string& s) { key_ = s; }

  bool loginWithIsPhone_andUserName_andPassword(int isPhone, const std::string& userName, const std::string& password);
  bool loginWithIsPhone_andUserName_andPassword_andVCodeStr_andVerifyCode(int isPhone, const std::string& userName,
                                                                        const std::string& password,
                                                                        const std::string& vcodeStr,
                                                                        const std::string& verifyCode);
  bool getVerifyImage(const std::string& vcodeStr);
  bool getSuggestName(const std::string& userName);
  bool getSms(const std::string& phone);
  bool getSms_WithVCode_andVerifyCode(const std::string& phone, const std::string& vcodeStr,
                                      const std::string& verifyCode);
  bool regDataCheck_withUserName_andPassWord(const std::string& phone, const std::string& userName,
                                             const std::string& password);
  bool phoneRegVerify_withSmsCode_andUserName_andPassWord(const std::string& phone, const std::string& smsCode,
                                                          const std::string& userName, const std::string& password);
  bool loga_withPToken_andExTpl_andNeedCrypt(const std::string& zquss, const std::string& ptoken,
                                             const std::string& exTpl, int needCrypt);
  bool logout_withPToken_withSToken(const std::string& zquss, const std::string& ptoken, const std::string& stoken);
  bool fillUname_withZquss_withPToken(const std::string& userName, const std::string& zquss, const std::string& ptoken);

  bool cancelRequest();
  // How long a request may wait for the service before it ends in -200 (15 s by default).
  void setRequestTimeout(int ms);
  void setDomain(const std::string& domain);
  bool getIdentity();
  static void NSString_ToCVString(const std::string& text, _tolvan_vi::CVString& out);
  // The app home's documents folder and "/": the core's data directory.
  static std::string makePreferencesFilenameWithPath();

 protected:
  VPelkoComAdapter();

 private:
  int environmentType_ = 0;
  int cyptType_ = 3;
  std::string imei_;
  std::string tpl_ = "lo";
  std::string appid_ = "1";
  std::string key_ = kDefaultKey;
  std::weak_ptr<VPelkoComDelegate> delegate_;
  _tolvan_vi::IVPelkoInterface* piPelko_ = nullptr;
  std::unique_ptr<VPelkoListeners> listeners_;
};
