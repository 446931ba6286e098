#include "platform/ui/window.h"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/ui_test_fixture.h"
#include "platform/ui/view_controller.h"

namespace pf {
namespace {

class WindowTest : public testing::UiTest {};

int darkPixels(const Image& img, const Rect& r) {
  int n = 0;
  for (int y = static_cast<int>(r.minY()); y < static_cast<int>(r.maxY()); ++y)
    for (int x = static_cast<int>(r.minX()); x < static_cast<int>(r.maxX()); ++x) {
      Color c = img.pixel(x, y);
      if (c.red8() < 100 && c.green8() < 100 && c.blue8() < 100) ++n;
    }
  return n;
}

TEST_F(WindowTest, SnapshotDrawsLabelsButtonsAndImagesWhereTheyAre) {
  Screen::setBounds({0, 0, 200, 120});
  auto w = makeWindow();
  auto vc = ViewController::create();
  w->setRootViewController(vc);
  auto root = vc->view();
  root->setBackgroundColor(Color::white());
  auto label = Label::create({10, 10, 100, 30});
  label->setText("你好 hello");
  label->setTextColor(Color::black());
  root->addSubview(label);
  auto button = Button::create(ButtonType::Custom, {10, 60, 80, 40});
  button->setBackgroundColor(Color::blue());
  button->setTitle("OK", ControlState::Normal);
  button->setTitleColor(Color::white(), ControlState::Normal);
  button->setTitleColor(Color::red(), ControlState::Highlighted);
  root->addSubview(button);
  auto picture = Image::create(30, 30, 1.0, Color::green());
  auto image = ImageView::create(picture);
  image->setFrame({150, 20, 30, 30});
  root->addSubview(image);

  auto shot = w->snapshot();
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->pixelWidth(), 200);
  EXPECT_GT(darkPixels(*shot, {10, 10, 100, 30}), 20) << "the label's text";
  EXPECT_EQ(darkPixels(*shot, {120, 60, 70, 50}), 0) << "nothing drawn there";
  EXPECT_EQ(shot->pixel(165, 35), Color::green());
  EXPECT_EQ(shot->pixel(12, 62), Color::blue());
  EXPECT_EQ(shot->pixel(195, 115), Color::white());
  std::ofstream(homePath() + "/screen.png", std::ios::binary) << shot->encodePNG();
  EXPECT_TRUE(std::ifstream(homePath() + "/screen.png").good());
  kltest::keepSnapshot("ui_small_screen.png", shot->encodePNG());

  // The button draws its current state: highlighted while a finger is on it.
  auto titleArea = button->titleLabel()->frame();
  w->touchDown(button->convertPointTo(button->bounds().center(), nullptr));
  auto pressed = w->snapshot();
  int red = 0;
  for (int y = 60 + static_cast<int>(titleArea.y()); y < 60 + static_cast<int>(titleArea.maxY()); ++y)
    for (int x = 10 + static_cast<int>(titleArea.x()); x < 10 + static_cast<int>(titleArea.maxX()); ++x)
      red += pressed->pixel(x, y).red8() > 200 && pressed->pixel(x, y).blue8() < 100;
  EXPECT_GT(red, 5);
  w->touchUp({0, 0});
}

TEST_F(WindowTest, FirstResponderAndKeyWindow) {
  auto w = makeWindow();
  EXPECT_TRUE(w->isKeyWindow());
  EXPECT_EQ(Application::shared().keyWindow(), w);
  auto plain = View::create({0, 0, 10, 10});
  w->addSubview(plain);
  EXPECT_FALSE(plain->becomeFirstResponder()) << "plain views cannot";
}


TEST_F(WindowTest, PatternBackgroundRepeatsFromTheViewsCorner) {
  Screen::setBounds({0, 0, 40, 40});
  auto w = makeWindow();
  // A 4 x 4 point tile at scale 2: its top-left point red, the rest blue.
  std::vector<std::uint8_t> px(8 * 8 * 4);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      bool red = x < 2 && y < 2;
      std::uint8_t* p = &px[(static_cast<std::size_t>(y) * 8 + x) * 4];
      p[0] = red ? 255 : 0, p[1] = 0, p[2] = red ? 0 : 255, p[3] = 255;
    }
  auto v = View::create({10, 10, 20, 20});
  v->setBackgroundColor(Color::white());
  v->setBackgroundPatternImage(Image::fromPixels(8, 8, std::move(px), 2));
  w->addSubview(v);
  auto shot = w->snapshot();
  for (Point red : {Point{10, 10}, Point{14, 14}, Point{26, 18}}) EXPECT_EQ(shot->pixel(red.x, red.y), Color::red());
  for (Point blue : {Point{11, 10}, Point{13, 13}, Point{29, 29}}) EXPECT_EQ(shot->pixel(blue.x, blue.y), Color::blue());
  for (Point outside : {Point{9, 9}, Point{30, 30}}) {
    EXPECT_NE(shot->pixel(outside.x, outside.y), Color::red());
    EXPECT_NE(shot->pixel(outside.x, outside.y), Color::blue());
  }
}

}  // namespace
}  // namespace pf
