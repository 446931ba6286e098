/*
 * Checks View behaviour through a window from the shared UI fixture. It covers hit testing under
 * hidden, transparent and disabled views, point conversion through bounds offsets and scale
 * transforms, subtree edits that must refuse cycles, autoresizing and label sizing. Each test
 * builds its own views.
 */
#include "platform/ui/view.h"

#include <gtest/gtest.h>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/ui_test_fixture.h"

namespace pf {
namespace {

class ViewTest : public testing::UiTest {};

TEST_F(ViewTest, HitTestingSkipsHiddenTransparentAndDisabledViews) {
  auto w = makeWindow();
  auto back = View::create({0, 0, 200, 200});
  auto front = View::create({50, 50, 100, 100});
  auto button = Button::create(ButtonType::Custom, {10, 10, 40, 40});
  front->addSubview(button);
  back->addSubview(front);
  w->addSubview(back);
  // The button's frame is 10,10 in front, which sits at 50,50 in back at the window origin. That
  // puts the button at 60..100 in window coordinates, so 75,75 lies inside it.
  Point p{75, 75};  // inside the button, in window coordinates

  struct Case {
    const char* name;
    std::function<void()> change;
    std::shared_ptr<View> expected;
  };
  std::vector<Case> cases = {
      {"all shown", [] {}, button},
      {"button disabled", [&] { button->setEnabled(false); }, front},
      {"button takes no touches", [&] { button->setUserInteractionEnabled(false); }, front},
      {"front hidden", [&] { front->setHidden(true); }, back},
      {"front almost transparent", [&] { front->setAlpha(0.005); }, back},
      {"front takes no touches", [&] { front->setUserInteractionEnabled(false); }, back},
  };
  // Every case starts from the fully shown state, so only its own change is in effect when hitTest
  // runs.
  for (auto& c : cases) {
    button->setEnabled(true);
    button->setUserInteractionEnabled(true);
    front->setHidden(false);
    front->setAlpha(1);
    front->setUserInteractionEnabled(true);
    c.change();
    EXPECT_EQ(w->hitTest(p), c.expected) << c.name;
  }
  EXPECT_EQ(w->hitTest({300, 300})->tag(), w->tag()) << "outside everything: the window";
  // Outside the superview's bounds, even without clipping, a subview is not hit.
  auto sticking = View::create({150, 150, 100, 100});
  front->addSubview(sticking);
  // sticking spans 200..300 in window coordinates, outside front (50..150) and back (0..200), so
  // the window itself is hit.
  EXPECT_EQ(w->hitTest({205, 205}), w);
}

TEST_F(ViewTest, ConvertsPointsThroughOffsetsAndTransforms) {
  auto w = makeWindow();
  auto outer = View::create({10, 20, 100, 100});
  auto inner = View::create({5, 5, 50, 50});
  outer->addSubview(inner);
  w->addSubview(outer);
  // inner's origin is 5,5 plus outer's 10,20, which gives 15,25.
  EXPECT_EQ(inner->convertPointTo({0, 0}, nullptr), (Point{15, 25}));
  EXPECT_EQ(w->convertPointTo({15, 25}, inner.get()), (Point{0, 0}));
  outer->setBounds({0, 30, 100, 100});  // scrolled by 30
  // A bounds origin of 0,30 shifts the contents up, so y becomes 25 - 30 = -5.
  EXPECT_EQ(inner->convertPointTo({0, 0}, nullptr), (Point{15, -5}));
  inner->setTransform(AffineTransform::makeScale(2, 2));
  Point c = inner->convertPointTo({25, 25}, outer.get());
  // Scaling is about the centre: inner's centre is 5 + 25 = 30 in outer, and the centre point maps
  // there.
  EXPECT_DOUBLE_EQ(c.x, 30);  // the centre stays put
  Point corner = inner->convertPointTo({0, 0}, outer.get());
  // The corner lies 25 from the centre and doubles to 50, so 30 - 50 = -20. The frame becomes
  // -20,-20 with size 100.
  EXPECT_DOUBLE_EQ(corner.x, -20);
  EXPECT_EQ(inner->frame(), (Rect{-20, -20, 100, 100}));
}

TEST_F(ViewTest, TreeOperationsKeepOrderAndRefuseCycles) {
  auto a = View::create(), b = View::create(), c = View::create();
  a->addSubview(b);
  b->addSubview(c);
  // a is an ancestor of c, so the add is refused and a stays without a superview.
  c->addSubview(a);  // would make a cycle
  EXPECT_EQ(a->superview(), nullptr);
  a->addSubview(c);
  // Moving c under a removes it from b, leaving b empty.
  EXPECT_EQ(c->superview(), a);
  EXPECT_TRUE(b->subviews().empty());
  a->insertSubviewBelow(b, c);
  ASSERT_EQ(a->subviews().size(), 2u);
  EXPECT_EQ(a->subviews()[0], b);
  c->setTag(7);
  EXPECT_EQ(a->viewWithTag(7), c);
  EXPECT_EQ(a->viewWithTag(8), nullptr);
}

TEST_F(ViewTest, AutoresizingFollowsTheSuperview) {
  auto parent = View::create({0, 0, 320, 480});
  auto bar = View::create({0, 430, 320, 50});
  bar->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin);
  parent->addSubview(bar);
  parent->setFrame({0, 0, 400, 500});
  // Height grows by 20, so the flexible top margin moves y from 430 to 450, and width follows from
  // 320 to 400.
  EXPECT_EQ(bar->frame(), (Rect{0, 450, 400, 50}));
}


TEST_F(ViewTest, LabelsSizeToFitTheirText) {
  const std::string title = "一个相当长的标题 with words";
  const Font font = Font::boldSystem(21);
  // A zero size measures the text as one unbounded line.
  const Size whole = measureText(title, font, {0, 0});
  auto one = Label::create({0, 0, 40, 20});
  one->setFont(font);
  one->setText(title);
  one->sizeToFit();
  EXPECT_EQ(one->frame().size, whole) << "a one-line label grows to its whole line";

  auto many = Label::create({0, 0, 100, 20});
  many->setFont(font);
  many->setNumberOfLines(0);
  many->setText(title);
  many->sizeToFit();
  // With numberOfLines 0, the label keeps within its 100-point width and grows taller.
  EXPECT_LE(many->frame().width(), 100);
  EXPECT_GT(many->frame().height(), whole.height) << "a multi-line label wraps at its width";
}

}  // namespace
}  // namespace pf
