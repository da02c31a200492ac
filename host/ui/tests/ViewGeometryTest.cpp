#include "UiTestSupport.h"

#include <host/ui/View.h>

#include <cmath>

namespace {

using host::AffineTransform;
using host::Point;
using host::Rect;
using host::ui::make;
using host::ui::Ref;
using host::ui::View;
using uitest::expectPoint;
using uitest::expectRect;

const float PI = float(M_PI);

TEST(ViewGeometryTest, TurnedViewsFrameIsTheBoxOfItsTransformedBoundsAroundTheCentre) {
  struct Case {
    float angle;
    Rect frame;
  };
  // A landscape root view on a portrait window: bounds 480 x 320 about the screen's centre.
  const Case cases[] = {
      {0, {-80, 80, 480, 320}},
      {PI, {-80, 80, 480, 320}},
      {PI / 2, {0, 0, 320, 480}},
      {-PI / 2, {0, 0, 320, 480}},
  };
  for (const Case& c : cases) {
    View view;
    view.setBounds({0, 0, 480, 320});
    view.setCenter({160, 240});
    view.setTransform(AffineTransform::makeRotation(c.angle));
    expectRect(view.frame(), c.frame);
    // Setting the transform kept the centre and the bounds.
    EXPECT_EQ(view.center(), (Point{160, 240}));
    EXPECT_EQ(view.bounds(), (Rect{0, 0, 480, 320}));
  }
}

TEST(ViewGeometryTest, FrameSetterResizesOnlyUnturnedViewsAndOtherwiseMovesTheCentre) {
  View plain(Rect{10, 20, 100, 50});
  plain.setBounds({5, 5, 100, 50});  // a scrolled origin stays when the frame changes
  plain.setFrame({0, 0, 200, 60});
  EXPECT_EQ(plain.bounds(), (Rect{5, 5, 200, 60}));
  EXPECT_EQ(plain.center(), (Point{100, 30}));

  // A popup scaled to 0.2: its frame (the box of the scaled view) moved so its origin is (128, 450).
  View popup(Rect{0, 0, 200, 100});
  popup.setTransform(AffineTransform::makeScale(0.2f, 0.2f));
  Rect box = popup.frame();
  expectRect(box, {80, 40, 40, 20});
  box.x = 128;
  box.y = 450;
  popup.setFrame(box);
  expectRect(popup.frame(), {128, 450, 40, 20});
  EXPECT_EQ(popup.bounds(), (Rect{0, 0, 200, 100}));
  EXPECT_EQ(popup.transform(), AffineTransform::makeScale(0.2f, 0.2f));

  // Turned: a frame of another size does not resize the bounds.
  View turned(Rect{0, 0, 480, 320});
  turned.setTransform(AffineTransform::makeRotation(PI / 2));
  turned.setFrame({0, 0, 100, 100});
  EXPECT_EQ(turned.bounds(), (Rect{0, 0, 480, 320}));
  expectRect(turned.frame(), {0, 0, 320, 480});

  // Bounds keep the centre.
  View sized(Rect{0, 0, 100, 100});
  sized.setBounds({0, 0, 50, 20});
  expectRect(sized.frame(), {25, 40, 50, 20});
}

TEST(ViewGeometryTest, ATurnedDialogIsSizedCentredThenTurnedAndItsCloseButtonFollowsResizes) {
  // A landscape dialog on the portrait window: 0.8 of the landscape size less 20, centred, turned.
  View dialog;
  dialog.setFrame({0, 0, 0.8f * 480 - 20, 0.8f * 320 - 20});
  dialog.setCenter({std::ceil(320 / 2.0f), std::ceil(480 / 2.0f)});
  dialog.setTransform(AffineTransform::makeRotation(PI / 2));
  expectRect(dialog.frame(), {42, 58, 236, 364});
  Ref<View> close = make<View>(Rect{364 - 25 - 30, 5, 30, 30});
  close->setAutoresizingMask(View::FLEXIBLE_LEFT_MARGIN | View::FLEXIBLE_BOTTOM_MARGIN);
  dialog.addSubview(close);
  for (const Rect& bounds : {Rect{0, 0, 300, 200}, Rect{0, 0, 420, 260}}) {
    dialog.setBounds(bounds);
    expectRect(close->frame(), {bounds.width - 25 - 30, 5, 30, 30});
    expectPoint(dialog.center(), {160, 240});
  }
}

TEST(ViewGeometryTest, SizeToFitKeepsTheFrameOrigin) {
  struct Fitting : View {
    using View::View;
    host::Size sizeThatFits(host::Size) const override { return {37, 20}; }
  };
  Fitting view(Rect{0, 0, 320, 320});
  view.setCenter({160, 160});
  view.sizeToFit();
  expectRect(view.frame(), {0, 0, 37, 20});
}

TEST(ViewGeometryTest, ConversionGoesThroughEveryTransformBothWays) {
  View root(Rect{0, 0, 320, 480});
  Ref<View> turned = make<View>(Rect{0, 0, 480, 320});
  turned->setCenter({160, 240});
  turned->setTransform(AffineTransform::makeRotation(PI / 2));
  root.addSubview(turned);
  Ref<View> inner = make<View>(Rect{100, 50, 200, 100});
  inner->setBounds({0, 30, 200, 100});  // scrolled by 30
  inner->setTransform(AffineTransform::makeScale(2, 2));
  turned->addSubview(inner);

  // The turned view's top left is the window's top right.
  expectPoint(turned->convertPoint({0, 0}, nullptr), {320, 0});
  expectPoint(turned->convertPoint({0, 0}, &root), {320, 0});
  // inner: bounds middle (100, 80) at the centre (200, 100) of turned, scaled by 2.
  expectPoint(inner->convertPoint({100, 80}, turned.get()), {200, 100});
  expectPoint(inner->convertPoint({110, 80}, turned.get()), {220, 100});
  for (const Point p : {Point{0, 0}, Point{13, 77}, Point{-5, 200}}) {
    expectPoint(inner->convertPointFrom(inner->convertPoint(p, nullptr), nullptr), p);
    expectPoint(root.convertPoint(root.convertPointFrom(p, inner.get()), inner.get()), p);
  }
  // A rectangle becomes the box of its converted corners.
  expectRect(turned->convertRect({0, 0, 480, 320}, nullptr), {0, 0, 320, 480});
  expectRect(root.convertRectFrom({0, 0, 480, 320}, turned.get()), {0, 0, 320, 480});
  expectRect(inner->convertRect({0, 30, 10, 10}, turned.get()), {0, 0, 20, 20});
}

TEST(ViewGeometryTest, AutoresizingSharesTheSuperviewsGrowthAmongFlexibleParts) {
  struct Case {
    unsigned mask;
    Rect before;
    Rect after;  // when the superview grows from 300 x 200 to 400 x 300
  };
  const unsigned W = View::FLEXIBLE_WIDTH, H = View::FLEXIBLE_HEIGHT, L = View::FLEXIBLE_LEFT_MARGIN,
                 R = View::FLEXIBLE_RIGHT_MARGIN, T = View::FLEXIBLE_TOP_MARGIN,
                 B = View::FLEXIBLE_BOTTOM_MARGIN;
  const Case cases[] = {
      {0, {10, 10, 100, 50}, {10, 10, 100, 50}},
      {W | H, {0, 0, 300, 200}, {0, 0, 400, 300}},
      // A close button kept 25 points from the right edge and 5 from the top.
      {L | B, {245, 5, 30, 30}, {345, 5, 30, 30}},
      // Margin and width share in proportion: 50 and 150 of 200 flexible points.
      {L | W, {50, 0, 150, 200}, {75, 0, 225, 200}},
      {L | R, {100, 0, 100, 10}, {150, 0, 100, 10}},
      // Flexible parts of no size share equally.
      {L | R | T, {0, 0, 300, 0}, {50, 100, 300, 0}},
  };
  for (const Case& c : cases) {
    View parent(Rect{0, 0, 300, 200});
    Ref<View> child = make<View>(c.before);
    child->setAutoresizingMask(c.mask);
    parent.addSubview(child);
    parent.setFrame({0, 0, 400, 300});
    expectRect(child->frame(), c.after);
  }
  // Not when the superview does not autoresize its subviews.
  View parent(Rect{0, 0, 300, 200});
  parent.setAutoresizesSubviews(false);
  Ref<View> child = make<View>(Rect{0, 0, 300, 200});
  child->setAutoresizingMask(W | H);
  parent.addSubview(child);
  parent.setBounds({0, 0, 100, 100});
  expectRect(child->frame(), {0, 0, 300, 200});
}

TEST(ViewGeometryTest, HierarchyOperationsOrderSubviewsAndMoveViewsBetweenParents) {
  View root;
  Ref<View> a = make<View>(), b = make<View>(), c = make<View>(), d = make<View>();
  root.addSubview(a);
  root.addSubview(b);
  root.insertSubviewBelow(c, b.get());  // a c b
  root.insertSubview(d, 99);            // a c b d
  root.bringSubviewToFront(a.get());    // c b d a
  root.sendSubviewToBack(d.get());      // d c b a
  const std::vector<View*> expected = {d.get(), c.get(), b.get(), a.get()};
  ASSERT_EQ(root.subviews().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(root.subviews()[i].get(), expected[i]) << i;

  b->setTag(3001);
  c->addSubview(b);  // moves out of root
  EXPECT_EQ(root.subviews().size(), 3u);
  EXPECT_EQ(b->superview(), c.get());
  EXPECT_EQ(root.viewWithTag(3001), b.get());
  EXPECT_TRUE(b->isDescendantOf(&root));

  View* raw = a.get();
  a = nullptr;  // root's reference keeps it
  EXPECT_EQ(raw->retainCount(), 1);
  raw->removeFromSuperview();  // and this released the last one
  EXPECT_EQ(root.subviews().size(), 2u);
}

}  // namespace
