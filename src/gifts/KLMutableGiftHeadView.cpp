/*
 * Builds a container with a patterned background and puts six KLMutableGiftButton tiles on it.
 * Each tile is stored in its public btn member. The tiles show names only until
 * updateNumWithEntity writes each count from a MutableGiftEntity through EntityText::intValue. The
 * kTiles order is shared by the slots, counts and tiles arrays, so the three must be reordered
 * together.
 */
#include "gifts/KLMutableGiftHeadView.h"

#include "app/AppImages.h"
#include "gifts/MutableGiftEntity.h"
#include "model/EntityText.h"

namespace {
struct Tile {
  const char* caption;
  const char* picture;
};
// Index i is the tile's tag and its place in the grid. The same index is used in both
// initGiftViewWithFrame and updateNumWithEntity.
const Tile kTiles[] = {{"玫瑰", "zq_present_meigui_middle"}, {"钻石", "zq_present_zuanshi_middle"},
                       {"项链", "zq_present_xianglian"},     {"皇冠", "zq_present_huanguan"},
                       {"豪车", "zq_present_che"},           {"别墅", "zq_present_fangzi"}};
}  // namespace

std::shared_ptr<KLMutableGiftHeadView> KLMutableGiftHeadView::initWithFrame(pf::Rect frame) {
  auto v = std::shared_ptr<KLMutableGiftHeadView>(new KLMutableGiftHeadView(frame));
  v->initGiftViewWithFrame(frame);
  return v;
}

void KLMutableGiftHeadView::initGiftViewWithFrame(pf::Rect frame) {
  auto container = pf::View::create({0, 0, frame.width(), frame.height()});
  container->setBackgroundPatternImage(AppImages::named("bg_mutable_gift"));
  std::shared_ptr<KLMutableGiftButton>* slots[] = {&btnRose, &btnDiamond, &btnNecklace, &btnCrown, &btnCar, &btnVilla};
  for (int i = 0; i < 6; ++i) {
    // The first three tiles go in row y = 0 and the rest in row y = 73. Their x is 7, 112 or 217
    // (7 + 105 × column), and each tile is 100 × 68.
    auto tile = KLMutableGiftButton::initWithFrame({7.0 + 105.0 * (i % 3), i < 3 ? 0.0 : 73.0, 100, 68});
    tile->setTag(i);
    tile->setExclusiveTouch(true);
    tile->ivType()->setImage(AppImages::named(kTiles[i].picture));
    // -1 shows the name alone until counts arrive.
    tile->setGiftName_num(kTiles[i].caption, -1);
    container->addSubview(tile);
    *slots[i] = tile;
  }
  // This runs after all six slots are filled, so every tile stops taking touches. An earlier call
  // would skip the null slots.
  disableGiftBtn();
  addSubview(container);
}

void KLMutableGiftHeadView::updateNumWithEntity(const MutableGiftEntity& e) {
  const std::string* counts[] = {&e.countRose, &e.countDiamond, &e.countNecklace, &e.countCrown, &e.countCar, &e.countVilla};
  const std::shared_ptr<KLMutableGiftButton> tiles[] = {btnRose, btnDiamond, btnNecklace, btnCrown, btnCar, btnVilla};
  // If intValue yields -1 for a count, that tile shows its name alone.
  for (int i = 0; i < 6; ++i) tiles[i]->setGiftName_num(kTiles[i].caption, EntityText::intValue(*counts[i]));
}

void KLMutableGiftHeadView::disableGiftBtn() {
  for (const auto& tile : {btnRose, btnDiamond, btnNecklace, btnCrown, btnCar, btnVilla})
    if (tile) tile->setUserInteractionEnabled(false);
}
