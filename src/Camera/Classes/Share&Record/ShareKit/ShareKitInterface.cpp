/*
 * Creates share kits by type: make allocates the subclass through the base class's access, and
 * initByShareKitType records the type and then runs init once a shared_ptr owns the kit.
 */
#include "ShareKit/ShareKitInterface.h"

#include "ShareKit/PalvorShareKit.h"
#include "ShareKit/ShareKits.h"

template <class Kit>
std::shared_ptr<ShareKitInterface> ShareKitInterface::make() {
  // Plain new instead of make_shared, because the kits' constructors are protected and only this
  // class is their friend.
  return std::shared_ptr<ShareKitInterface>(new Kit());
}

std::shared_ptr<ShareKitInterface> ShareKitInterface::initByShareKitType(int type) {
  std::shared_ptr<ShareKitInterface> kit;
  switch (type) {
    case ShareKitTypePalvor: kit = make<PalvorShareKit>(); break;
    case ShareKitTypeSinaWeibo: kit = make<SinaShareKit>(); break;
    case ShareKitTypeQzone: kit = make<QzoneShareKit>(); break;
    case ShareKitTypeWeChat: kit = make<WeChatShareKit>(); break;
    case ShareKitTypeTencentWeibo: kit = make<TCWBShareKit>(); break;
    // Any unlisted type gets a base kit whose queries answer false or 0 and whose actions do
    // nothing.
    default: kit = std::shared_ptr<ShareKitInterface>(new ShareKitInterface()); break;
  }
  kit->type_ = type;
  // Runs only after ownership is set up, so overrides such as SinaShareKit::init can call
  // shared_from_this.
  kit->init();
  return kit;
}
