#include "imagekit/FilterDisplayCell.h"

std::shared_ptr<FilterDisplayCell> FilterDisplayCell::initWithFrame(pf::Rect frame) {
  auto cell = std::shared_ptr<FilterDisplayCell>(new FilterDisplayCell(frame));
  cell->setBackgroundColor(pf::Color::clear());
  cell->layer().cornerRadius = 6;
  cell->setClipsToBounds(true);
  // Made without pf::Button::create, a button has no picture view until one is asked for.
  cell->imageView();
  cell->titleLabel();
  return cell;
}
