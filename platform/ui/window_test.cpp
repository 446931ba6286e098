#include "platform/ui/window.h"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/keyboard_picture.h"
#include "platform/ui/label.h"
#include "platform/ui/text_field.h"
#include "platform/core/notification_center.h"
#include "platform/core/value.h"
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

// A screen that raised the keyboard is drawn with it, as the phone shows it: the band under the
// screen's input is the keyboard of the height the notification posted, keys in rows, the return
// key named as the field asked; an alert stays above it, and it goes with the focus.
TEST_F(WindowTest, PicturesShowTheKeyboardWhileATextInputHasIt) {
  auto w = makeWindow();
  auto vc = ViewController::create();
  w->setRootViewController(vc);
  vc->view()->setBackgroundColor(Color::white());
  auto field = TextField::create({10, 10, 200, 30});
  field->setReturnKeyType(ReturnKeyType::Send);
  vc->view()->addSubview(field);
  Rect posted;
  auto owner = std::make_shared<int>(0);
  NotificationCenter::shared().addObserver(kKeyboardWillShowNotification, owner, [&](const Notification& n) {
    posted = Keyboard::rectFromValue(n.userInfo[kKeyboardFrameEndUserInfoKey]);
  });
  auto white = [](Color c) { return c.red8() > 250 && c.green8() > 250 && c.blue8() > 250; };
  auto grey = [](Color c) { return c.red8() > 190 && c.red8() < 235 && c.blue8() > c.red8(); };
  const int bottom = static_cast<int>(w->bounds().height()) - 30;
  ASSERT_TRUE(white(w->snapshot()->pixel(3, bottom)));

  ASSERT_TRUE(field->becomeFirstResponder());
  ASSERT_FALSE(posted.isEmpty());
  auto shot = w->snapshot();
  const int top = static_cast<int>(posted.y());
  EXPECT_TRUE(white(shot->pixel(3, top - 2))) << "the screen above the keyboard";
  EXPECT_TRUE(grey(shot->pixel(3, top + 3))) << "the keyboard's edge";
  EXPECT_TRUE(grey(shot->pixel(3, bottom))) << "the band under the input";
  // Rows of keys a fourth of its height apart: ten white key faces, then nine, the board between.
  const int row = static_cast<int>(posted.height() / 4);
  auto faces = [&](int y) {
    int n = 0;
    for (int x = 1; x < 320; ++x) n += white(shot->pixel(x, y)) && !white(shot->pixel(x - 1, y));
    return n;
  };
  EXPECT_EQ(faces(top + 10), 10);
  EXPECT_EQ(faces(top + row + 10), 9);
  EXPECT_TRUE(grey(shot->pixel(20, top + row))) << "between the rows";
  // "Send" is the blue key at the right of the last row.
  Color send = shot->pixel(300, top + 3 * row + 10);
  EXPECT_GT(send.blue8(), 200);
  EXPECT_LT(send.red8(), 100);
  // Every row sits in the middle, its wide keys counted with the gaps they span: as much board
  // left of its first key as right of its last.
  for (int r = 0; r < 4; ++r) {
    const int y = top + r * row + row / 2;
    int left = 0, right = 319;
    while (left < 319 && grey(shot->pixel(left, y))) ++left;
    while (right > 0 && grey(shot->pixel(right, y))) --right;
    EXPECT_NEAR(left, 319 - right, 1) << "row " << r;
  }
  kltest::keepSnapshot("ui_keyboard.png", w->snapshot(2)->encodePNG());
  // The digit pad's corner left of its 0 is bare board, no key.
  field->setKeyboardType(KeyboardType::NumberPad);
  auto pad = w->snapshot();
  EXPECT_TRUE(grey(pad->pixel(50, top + 3 * row + row / 2)));
  EXPECT_TRUE(white(pad->pixel(160, top + 3 * row + row / 2 + 12))) << "the 0";
  field->setKeyboardType(KeyboardType::Default);

  // A sheet stays above the keyboard: its cancel button looks the same with the keyboard gone.
  auto sheet = ActionSheet::create("", {}, "取消");
  sheet->showInView(vc->view());
  auto cancel = sheet->buttonAtIndex(sheet->cancelButtonIndex());
  ASSERT_TRUE(cancel);
  Point at = cancel->convertPointTo(cancel->bounds().center(), nullptr);
  ASSERT_GT(at.y, posted.y());
  Color overKeyboard = w->snapshot()->pixel(static_cast<int>(at.x), static_cast<int>(at.y));
  ASSERT_TRUE(field->resignFirstResponder());
  EXPECT_EQ(w->snapshot()->pixel(static_cast<int>(at.x), static_cast<int>(at.y)), overKeyboard);
  sheet->dismissWithClickedButtonIndex(0, false);
  run(1);
  EXPECT_TRUE(white(w->snapshot()->pixel(3, bottom))) << "the keyboard went with the focus";
}

// A click on the drawn keyboard is a tap on its key: letters, the space bar and delete type into
// the input that has the keyboard, the return key is the input's return, and nothing under the
// keyboard hears of it (a control there, as the emoji keys under the phone's keyboard). The board
// between the keys and the keys that type nothing take the tap and do nothing; a sheet over the
// keyboard keeps its taps; with the keyboard gone the control under it is tapped again.
TEST_F(WindowTest, TheDrawnKeyboardTypesItsKeysAndCoversWhatIsUnderIt) {
  struct Returns : TextFieldDelegate {
    int returns = 0;
    bool textFieldShouldReturn(TextField&) override { return ++returns, false; }
  };
  auto w = makeWindow();
  auto vc = ViewController::create();
  w->setRootViewController(vc);
  vc->view()->setBackgroundColor(Color::white());
  const Rect board = Keyboard::frameIn(w->bounds());
  auto under = Button::create(ButtonType::Custom, board);
  int reached = 0;
  under->addTarget([&] { ++reached; }, ControlEvent::TouchUpInside);
  vc->view()->addSubview(under);
  auto field = TextField::create({10, 10, 200, 30});
  field->setReturnKeyType(ReturnKeyType::Send);
  auto returns = std::make_shared<Returns>();
  field->setDelegate(returns);
  vc->view()->addSubview(field);
  ASSERT_TRUE(field->becomeFirstResponder());
  ASSERT_EQ(Keyboard::shared().frame(), board);

  const auto keys = keyboardKeys(board, KeyboardType::Default, ReturnKeyType::Send);
  auto centreOf = [&](const std::string& label) {
    for (const auto& k : keys)
      if (k.label == label) return k.frame.center();
    ADD_FAILURE() << "no key " << label;
    return Point{};
  };
  auto shot = w->snapshot();
  for (const char* label : {"h", "i", "空格"}) {
    const Point face = centreOf(label);
    EXPECT_EQ(shot->pixel(static_cast<int>(face.x), static_cast<int>(face.y) + 16), Color::white())
        << "a white key face where " << label << " is tapped";
  }

  for (const char* label : {"h", "i", "空格", "o", "delete", "⇧", "123", "中"})
    EXPECT_FALSE(w->tap(centreOf(label))) << label;
  EXPECT_EQ(field->text(), "hi ");
  w->tap(centreOf("发送"));
  EXPECT_EQ(returns->returns, 1) << "the return key is the field's return";
  w->tap({board.x() + 1, board.y() + 1});  // the board above the first row
  w->touchDown(centreOf("a"));
  w->touchUp(centreOf("s"));  // slid off its key: nothing
  EXPECT_EQ(field->text(), "hi ");
  EXPECT_EQ(reached, 0) << "nothing under the keyboard was tapped";
  EXPECT_FALSE(w->tapView(under)) << "the keyboard covers it";

  // A digit pad types its digits; its blank corner is the board.
  field->setKeyboardType(KeyboardType::NumberPad);
  const auto pad = keyboardKeys(board, KeyboardType::NumberPad, ReturnKeyType::Send);
  ASSERT_EQ(pad.size(), 11u);
  w->tap(pad[0].frame.center());
  w->tap(pad[10].frame.center());  // delete
  w->tap(pad[9].frame.center());   // 0
  w->tap({pad[9].frame.minX() - pad[9].frame.width() / 2, pad[9].frame.midY()});  // the blank corner
  EXPECT_EQ(field->text(), "hi 0");
  EXPECT_EQ(reached, 0);

  // A sheet over the keyboard keeps its taps.
  auto sheet = ActionSheet::create("", {}, "取消");
  sheet->showInView(vc->view());
  auto cancel = sheet->buttonAtIndex(sheet->cancelButtonIndex());
  ASSERT_TRUE(cancel);
  ASSERT_TRUE(board.contains(cancel->convertPointTo(cancel->bounds().center(), nullptr)));
  EXPECT_TRUE(w->tapView(cancel));
  run(1);
  EXPECT_FALSE(sheet->superview()) << "the sheet's own button took the tap";

  ASSERT_TRUE(field->resignFirstResponder());
  EXPECT_TRUE(w->tapView(under));
  EXPECT_EQ(reached, 1) << "without the keyboard the control under it is tapped";
  EXPECT_EQ(field->text(), "hi 0");
}

// A window on a display redraws only when its tree was marked: each drawn property's setter
// marks it, drawing clears it, and the observer hears of the first mark after a drawing.
TEST_F(WindowTest, DrawnPropertiesMarkTheTreeUntilItIsDrawn) {
  auto w = makeWindow();
  auto box = View::create({10, 10, 100, 100});
  w->addSubview(box);
  auto label = Label::create({0, 0, 80, 20});
  box->addSubview(label);
  auto image = ImageView::create({0, 30, 40, 40});
  box->addSubview(image);
  auto button = Button::create(ButtonType::Custom, {0, 70, 80, 30});
  box->addSubview(button);
  auto detached = Label::create({0, 0, 10, 10});
  int heard = 0;
  w->setDisplayObserver([&] { ++heard; });

  struct Case {
    const char* what;
    std::function<void()> change;
  };
  std::vector<Case> cases = {
      {"frame", [&] { box->setFrame({12, 10, 100, 100}); }},
      {"hidden", [&] { image->setHidden(true); }},
      {"alpha", [&] { box->setAlpha(0.5); }},
      {"background", [&] { box->setBackgroundColor(Color::red()); }},
      {"transform", [&] { box->setTransform(AffineTransform::makeScale(2, 2)); }},
      {"offset of the bounds", [&] { box->setBounds({0, 5, 100, 100}); }},
      {"a subview added", [&] { box->addSubview(View::create({0, 0, 5, 5})); }},
      {"a subview removed", [&] { box->subviews().back()->removeFromSuperview(); }},
      {"order of subviews", [&] { box->bringSubviewToFront(label); }},
      {"label text", [&] { label->setText("hello"); }},
      {"label colour", [&] { label->setTextColor(Color::blue()); }},
      {"picture", [&] { image->setImage(Image::create(4, 4, 1.0, Color::green())); }},
      {"button title", [&] { button->setTitle("Go", ControlState::Normal); }},
      {"button highlighted", [&] { button->setHighlighted(true); }},
      {"explicit", [&] { label->setNeedsDisplay(); }},
  };
  for (const auto& c : cases) {
    w->snapshot();
    ASSERT_FALSE(w->needsDisplayInTree()) << c.what;
    heard = 0;
    c.change();
    EXPECT_TRUE(w->needsDisplayInTree()) << c.what;
    EXPECT_EQ(heard, 1) << c.what;
    label->setText(std::string(c.what) + "!");  // a second mark before drawing is not heard again
    EXPECT_EQ(heard, 1) << c.what;
  }

  // Setting what is already there, and views outside the window, mark nothing in it.
  w->snapshot();
  box->setAlpha(0.5);
  box->setHidden(false);
  box->setCenter(box->center());
  detached->setText("elsewhere");
  EXPECT_FALSE(w->needsDisplayInTree());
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
