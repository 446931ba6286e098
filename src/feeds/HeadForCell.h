// HeadForCell: the card of one wall picture: avatar, nickname and relative time (drawn by the
// card itself), badge, place, the picture, the kiss button with its counter, the voice-clip
// button, the caption over the picture and the letter icon. It holds no logic beyond layout:
// its buttons send their touches to the owning PictureWallCell.
//
// Main thread only. Built once with initWithFrame_withDelegate, then refreshRootView for each
// picture the row shows.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

class KLPlayButton;

class PictureWallCell;
class PictureWallEntity;

class HeadForCell : public pf::View {
 public:
  static std::shared_ptr<HeadForCell> initWithFrame_withDelegate(const pf::Rect& frame,
                                                                 const std::shared_ptr<PictureWallCell>& delegate);

  // Stores the entity and lays the card out for it.
  void refreshRootView(const std::shared_ptr<PictureWallEntity>& entity);
  void draw(pf::Canvas& canvas) override;

  // The counter text of a kiss count: the count below 10000, "%dw" of count / 10000 from there.
  static std::string kissCounterText(const std::string& kissCount);
  // The badge picture of a poster, "" for none.
  static std::string badgeImageName(const PictureWallEntity& entity);

  const std::shared_ptr<pf::Label>& favorite() const { return favorite_; }
  const std::shared_ptr<pf::Button>& btnThumbnail() const { return btnThumbnail_; }
  const std::shared_ptr<pf::Button>& btnEnlarge() const { return btnEnlarge_; }
  const std::shared_ptr<pf::ImageView>& starView() const { return starView_; }
  const std::shared_ptr<KLPlayButton>& btnPlay() const { return btnPlay_; }
  const std::shared_ptr<pf::Label>& lbMessage() const { return lbMessage_; }
  const std::shared_ptr<pf::Button>& btnDistrict() const { return btnDistrict_; }
  const std::shared_ptr<pf::ImageView>& giftView() const { return giftView_; }
  const std::shared_ptr<pf::View>& shadowView() const { return shadowView_; }
  const std::shared_ptr<pf::Button>& btnFavorite() const { return btnFavorite_; }
  std::shared_ptr<PictureWallCell> delegate() const { return delegate_.lock(); }
  const std::shared_ptr<PictureWallEntity>& entity() const { return entity_; }
  // The badge shown ("" for none), and the clip the voice button plays.
  const std::string& starImageName() const { return starImageName_; }
  const std::string& audioID() const { return audioID_; }
  const std::string& mid() const { return mid_; }

 protected:
  explicit HeadForCell(const pf::Rect& frame) : pf::View(frame) {}

 private:
  void build();

  std::weak_ptr<PictureWallCell> delegate_;
  std::shared_ptr<PictureWallEntity> entity_;
  std::shared_ptr<pf::Label> favorite_;
  std::shared_ptr<pf::Button> btnThumbnail_, btnEnlarge_, btnDistrict_, btnFavorite_;
  std::shared_ptr<KLPlayButton> btnPlay_;
  std::shared_ptr<pf::ImageView> starView_, giftView_;
  std::shared_ptr<pf::Label> lbMessage_;
  std::shared_ptr<pf::View> shadowView_;
  std::string starImageName_, audioID_, mid_;
};
