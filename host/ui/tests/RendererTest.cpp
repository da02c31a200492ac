#include "UiTestSupport.h"

#include <host/Clock.h>
#include <host/RunLoop.h>
#include <host/View.h>
#include <host/ui/Animation.h>
#include <host/ui/GraphicsContext.h>
#include <host/ui/Picture.h>
#include <host/ui/Renderer.h>
#include <host/ui/Window.h>

#include <cmath>
#include <cstdlib>

namespace {

using host::AffineTransform;
using host::Rect;
using host::ui::Color;
using host::ui::make;
using host::ui::Picture;
using host::ui::Ref;
using host::ui::Renderer;
using host::ui::View;
using host::ui::Window;
using uitest::pixelNear;

// Fills its bounds with a colour in drawRect, counting its drawings.
class Swatch : public View {
 public:
  Swatch(const Rect& frame, Color color) : View(frame), m_color(color) {}
  void drawRect(host::ui::GraphicsContext& context, const Rect& rect) override {
    ++draws;
    context.setFillColor(m_color);
    context.fillRect(rect);
  }
  int draws = 0;

 private:
  Color m_color;
};

class RendererTest : public ::testing::Test {
 protected:
  host::ManualClock clock{1000000};
  host::ScopedClock scopedClock{clock};
  host::View glView{Rect{0, 0, 40, 60}};
  Window window{Rect{0, 0, 40, 60}};
  Picture picture{80, 120};  // scale 2

  void SetUp() override { window.setGameView(&glView); }
  void TearDown() override { host::RunLoop::main().runPending(); }
  void renderTurn() {
    host::RunLoop::main().runPending();
    Renderer::render(window, picture, 2, window.takeDamage());
  }
};

TEST_F(RendererTest, ViewsDrawBackgroundThenContentWithAlphaMultipliedDownTheTree) {
  Ref<View> panel = make<View>(Rect{0, 0, 20, 20});
  panel->setBackgroundColor({0, 0, 1, 1});
  window.addSubview(panel);
  Ref<Swatch> swatch = make<Swatch>(Rect{10, 10, 10, 10}, Color{1, 0, 0, 1});
  panel->addSubview(swatch);
  Ref<View> faint = make<View>(Rect{0, 30, 20, 20});
  faint->setAlpha(0.5f);
  faint->setBackgroundColor({0, 1, 0, 0.5f});  // 0.25 in all
  window.addSubview(faint);
  Ref<View> outside = make<View>(Rect{30, 0, 5, 5});  // beyond faint's bounds, which do not clip
  outside->setBackgroundColor({1, 1, 1, 1});
  faint->addSubview(outside);
  renderTurn();
  EXPECT_TRUE(pixelNear(picture, 2, 2, 0xff0000ff));     // blue background
  EXPECT_TRUE(pixelNear(picture, 30, 30, 0xffff0000));   // the swatch's drawing over it
  EXPECT_TRUE(pixelNear(picture, 10, 70, 0x40004000));   // premultiplied quarter green
  EXPECT_TRUE(pixelNear(picture, 66, 64, 0x80808080));   // white at its superview's alpha
  EXPECT_TRUE(pixelNear(picture, 60, 100, 0x00000000));  // the game's hole stays clear
  EXPECT_EQ(swatch->draws, 1);

  // Hidden views and their subtrees draw nothing; a transform turns the view about its centre.
  panel->setHidden(true);
  faint->setAlpha(1);
  faint->setTransform(AffineTransform::makeRotation(float(M_PI) / 2).scaled(1, 0.5f));  // 20 x 10 turned
  renderTurn();
  EXPECT_TRUE(pixelNear(picture, 30, 30, 0));
  EXPECT_TRUE(pixelNear(picture, 20, 64, 0x80008000));  // inside the turned box (x 5..15, y 30..50)
  EXPECT_TRUE(pixelNear(picture, 4, 64, 0));            // outside it left
  EXPECT_EQ(swatch->draws, 1);                          // moving things draws nothing again
}

TEST_F(RendererTest, ClippingViewsCutTheirSubviewsAndOthersLetThemOut) {
  Ref<View> box = make<View>(Rect{0, 0, 20, 20});
  window.addSubview(box);
  Ref<View> child = make<View>(Rect{10, 10, 20, 20});
  child->setBackgroundColor({1, 1, 1, 1});
  box->addSubview(child);
  renderTurn();
  EXPECT_TRUE(pixelNear(picture, 50, 50, 0xffffffff));
  box->setClipsToBounds(true);
  renderTurn();
  EXPECT_TRUE(pixelNear(picture, 50, 50, 0));
  EXPECT_TRUE(pixelNear(picture, 30, 30, 0xffffffff));
}

TEST_F(RendererTest, DamageCoversTheOldAndNewPlacesOfWhatChangedOnly) {
  Ref<View> still = make<View>(Rect{0, 0, 10, 10});
  still->setBackgroundColor({1, 0, 0, 1});
  window.addSubview(still);
  Ref<View> mover = make<View>(Rect{0, 20, 10, 10});
  mover->setBackgroundColor({0, 1, 0, 1});
  window.addSubview(mover);
  Ref<View> child = make<View>(Rect{0, 0, 5, 5});
  mover->addSubview(child);
  renderTurn();
  EXPECT_TRUE(window.takeDamage().isNull());  // nothing changed since

  mover->setCenter({25, 25});  // from (0, 20, 10, 10) to (20, 20, 10, 10), child with it
  host::RunLoop::main().runPending();
  uitest::expectRect(window.takeDamage(), {0, 20, 30, 10});

  child->removeFromSuperview();  // its last place
  uitest::expectRect(window.takeDamage(), {20, 20, 5, 5});

  // A redraw damages the view's box; partial renders leave the rest of the picture alone.
  Ref<Swatch> swatch = make<Swatch>(Rect{30, 50, 10, 10}, Color{0, 0, 1, 1});
  window.addSubview(swatch);
  renderTurn();
  EXPECT_TRUE(pixelNear(picture, 2, 2, 0xffff0000));
  EXPECT_TRUE(pixelNear(picture, 70, 110, 0xff0000ff));
  swatch->setNeedsDisplay();
  host::RunLoop::main().runPending();
  uitest::expectRect(window.takeDamage(), {30, 50, 10, 10});
}

TEST_F(RendererTest, AnimationsRenderTheirPresentationValues) {
  Ref<View> view = make<View>(Rect{0, 0, 10, 10});
  view->setBackgroundColor({1, 1, 1, 1});
  window.addSubview(view);
  renderTurn();
  host::ui::Animation::begin("slide");
  host::ui::Animation::setCurve(host::ui::AnimationCurve::LINEAR);
  host::ui::Animation::setDuration(1.0);
  view->setCenter({25, 5});
  host::ui::Animation::commit();
  clock.advance(500000);
  renderTurn();
  EXPECT_TRUE(pixelNear(picture, 22, 10, 0xffffffff));  // half way: x 10..20 points
  EXPECT_TRUE(pixelNear(picture, 2, 10, 0));
  EXPECT_TRUE(pixelNear(picture, 45, 10, 0));
  clock.advance(500000);
  renderTurn();
  EXPECT_TRUE(pixelNear(picture, 45, 10, 0xffffffff));
}

}  // namespace
