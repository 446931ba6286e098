#include "ShareKit/ShareViewController.h"

#include "platform/core/utf16.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/text_view.h"

std::shared_ptr<ShareViewController> ShareViewController::init() {
  return std::shared_ptr<ShareViewController>(new ShareViewController());
}

void ShareViewController::viewDidLoad() {
  auto v = view();
  v->setBackgroundColor(pf::Color::white());
  const double W = v->bounds().width();
  textView_ = pf::TextView::create({10, 10, W - 20, 110});
  v->addSubview(textView_);
  counter_ = pf::Label::create({W - 60, 122, 50, 16});
  counter_->setTextAlignment(pf::TextAlignment::Right);
  counter_->setFont(pf::Font::system(12));
  v->addSubview(counter_);
  auto picture = pf::ImageView::create({10, 145, 80, 80});
  picture->setImage(shareImage_);
  v->addSubview(picture);
  refreshCounter();
}

int ShareViewController::charactersLeft() const {
  const std::string text = textView_ ? textView_->text() : std::string();
  return kMaxLength - static_cast<int>(pf::utf16Length(text));
}

void ShareViewController::refreshCounter() {
  if (counter_) counter_->setText(std::to_string(charactersLeft()));
}
