/*
 * Drives buttons, labels, image views and activity indicators through a phone window and checks
 * what they report and what they paint. Touches go in through window.sendTouch, control events
 * come back as words in one log string, and render() turns the window into a picture whose pixels
 * the tests read. The fixture's log collects across a test, so a test clears it before each new
 * sequence. Work queued on the main run loop takes effect only once the loop runs, which render()
 * does before it draws.
 */
#include "UiTestSupport.h"

#include <host/Clock.h>
#include <host/RunLoop.h>
#include <host/View.h>
#include <host/ui/ActivityIndicator.h>
#include <host/ui/BitmapContext.h>
#include <host/ui/Button.h>
#include <host/ui/GraphicsContext.h>
#include <host/ui/ImageView.h>
#include <host/ui/Label.h>
#include <host/ui/Renderer.h>
#include <host/ui/Window.h>

namespace {

using host::Point;
using host::Rect;
using host::Size;
using host::ui::ActivityIndicator;
using host::ui::BitmapContext;
using host::ui::Button;
using host::ui::Color;
using host::ui::Control;
using host::ui::Font;
using host::ui::Image;
using host::ui::ImageView;
using host::ui::Label;
using host::ui::make;
using host::ui::Picture;
using host::ui::Ref;
using host::ui::Renderer;
using host::ui::TextLayout;
using host::ui::Touch;
using uitest::pixelNear;

Ref<Image> solidImage(Color color, Size size = {4, 4}) {
  BitmapContext bitmap(size);
  bitmap.context().setFillColor(color);
  bitmap.context().fillRect({0, 0, size.width, size.height});
  return bitmap.makeImage();
}

class ControlsTest : public uitest::PhoneWindowTest {
 protected:
  // As large as the phone window and rendered at scale 1, so a pixel's coordinates are the
  // window's points.
  Picture picture{320, 480};
  std::string log;

  // The loop runs first so that layout or timer work already queued is part of the picture.
  void render() {
    host::RunLoop::main().runPending();
    Renderer::render(window, picture, 1);
  }
  // Logs each control event sent as its name.
  void logEvents(Control& control) {
    const std::pair<unsigned, const char*> names[] = {{Control::TOUCH_DOWN, "down"},
                                                      {Control::TOUCH_DRAG_INSIDE, "in"},
                                                      {Control::TOUCH_DRAG_OUTSIDE, "out"},
                                                      {Control::TOUCH_UP_INSIDE, "upInside"},
                                                      {Control::TOUCH_UP_OUTSIDE, "upOutside"},
                                                      {Control::TOUCH_CANCEL, "cancel"}};
    for (const auto& [event, name] : names) {
      // The fixture itself is the target, which is what lets a test take one event off again with
      // removeTarget(this, event). The closure copies the name into a string of its own.
      control.addTarget(
          this,
          [this, name = std::string(name)](Control& sender, host::ui::Event*) {
            // The highlight is read while the action runs, so "(hi)" also records whether the
            // control changed its highlight before or after sending.
            log += name + (sender.isHighlighted() ? "(hi) " : " ");
          },
          event);
    }
  }
};

TEST_F(ControlsTest, ControlsSendTouchDownAndUpInsideAndHighlightWhileInside) {
  Ref<Button> button = make<Button>(Rect{10, 10, 100, 40});
  window.addSubview(button);
  logEvents(*button);

  // The button covers x 10 to 110 and y 10 to 50, so (20, 20) and (30, 30) are inside and (200,
  // 20) is well outside.
  window.sendTouch(Touch::BEGAN, 1, {20, 20});
  EXPECT_TRUE(button->isHighlighted());
  window.sendTouch(Touch::MOVED, 1, {200, 20});
  EXPECT_FALSE(button->isHighlighted());
  window.sendTouch(Touch::MOVED, 1, {30, 30});
  window.sendTouch(Touch::ENDED, 1, {30, 30});
  // "out" and "upInside" carry no "(hi)": the highlight is already cleared when those actions run,
  // as it is already set for "down" and "in".
  EXPECT_EQ(log, "down(hi) out in(hi) upInside ");
  EXPECT_FALSE(button->isHighlighted());

  log.clear();
  window.sendTouch(Touch::BEGAN, 1, {20, 20});
  window.sendTouch(Touch::ENDED, 1, {200, 200});
  window.sendTouch(Touch::BEGAN, 2, {20, 20});
  window.cancelTouches();
  EXPECT_EQ(log, "down(hi) upOutside down(hi) cancel ");

  // Actions can be sent without a touch and removed per target; a disabled control takes none.
  log.clear();
  button->sendActionsForControlEvents(Control::TOUCH_UP_INSIDE);
  // Only the touch-down action goes. The log then gets one "upInside" from the direct send and one
  // from the first touch; the touch after setEnabled(false) adds nothing.
  button->removeTarget(this, Control::TOUCH_DOWN);
  window.sendTouch(Touch::BEGAN, 1, {20, 20});
  window.sendTouch(Touch::ENDED, 1, {20, 20});
  button->setEnabled(false);
  window.sendTouch(Touch::BEGAN, 1, {20, 20});
  window.sendTouch(Touch::ENDED, 1, {20, 20});
  EXPECT_EQ(log, "upInside upInside ");
}

TEST_F(ControlsTest, AnActionMayRemoveItsControl) {
  Ref<Button> button = make<Button>(Rect{10, 10, 100, 40});
  // Taken before the button is added, so the check at the end holds whatever else the window
  // contains.
  const size_t shown = window.subviews().size();
  window.addSubview(button);
  button->addTarget(
      this, [](Control& sender, host::ui::Event*) { sender.removeFromSuperview(); },
      Control::TOUCH_UP_INSIDE);
  button = nullptr;  // the window holds it alone; the action lets go of the last reference
  window.sendTouch(Touch::BEGAN, 1, {20, 20});
  window.sendTouch(Touch::ENDED, 1, {20, 20});
  EXPECT_EQ(window.subviews().size(), shown);
  // Runs whatever is still queued after the button has gone, so late work that needs it would show
  // up in this test.
  host::RunLoop::main().runPending();
}

TEST_F(ControlsTest, ButtonsShowTheirStatesImageFallingBackToTheNormalOnes) {
  Ref<Button> button = make<Button>(Rect{0, 0, 20, 20});
  window.addSubview(button);
  button->setImage(solidImage({1, 0, 0, 1}), Button::NORMAL);
  button->setImage(solidImage({0, 0, 1, 1}), Button::HIGHLIGHTED);
  button->setTitle("Go", Button::NORMAL);
  // Only the normal state was given a title, so both other states answer with that one, even
  // though the highlighted state has an image of its own.
  EXPECT_EQ(button->titleForState(Button::SELECTED), "Go");
  EXPECT_EQ(button->titleForState(Button::HIGHLIGHTED), "Go");

  render();
  EXPECT_TRUE(pixelNear(picture, 1, 1, 0xffff0000));
  window.sendTouch(Touch::BEGAN, 1, {5, 5});
  render();
  EXPECT_TRUE(pixelNear(picture, 1, 1, 0xff0000ff));
  window.sendTouch(Touch::ENDED, 1, {5, 5});
  button->setSelected(true);  // no selected image: the normal one
  render();
  EXPECT_TRUE(pixelNear(picture, 1, 1, 0xffff0000));
}

TEST_F(ControlsTest, LabelsWrapWithinTheirWidthWhenSizedToFitAndCentreTheirTextVertically) {
  const std::string text = "A few words that wrap over several lines";
  Ref<Label> label = make<Label>(Rect{0, 0, 80, 20});
  // Zero lifts the limit on lines, so the height comes from wrapping at the label's width of 80.
  label->setNumberOfLines(0);
  label->setFont(Font::systemFont(12));
  label->setText(text);
  label->sizeToFit();
  const Size wrapped = TextLayout::measure(text, Font::systemFont(12), 80);
  // The text must need more than two lines, or the two-line limit tested below would cut nothing.
  EXPECT_GT(wrapped.height, 2 * Font::systemFont(12).lineHeight());
  EXPECT_FLOAT_EQ(label->frame().height, wrapped.height);
  EXPECT_LE(label->frame().width, 80);

  // At most numberOfLines lines; one line measures the whole text.
  label->setNumberOfLines(2);
  // The proposed height of 0 does not bound the answer; only the width and the number of lines do.
  EXPECT_FLOAT_EQ(label->sizeThatFits({80, 0}).height, 2 * Font::systemFont(12).lineHeight());
  label->setNumberOfLines(1);
  EXPECT_FLOAT_EQ(label->sizeThatFits({80, 0}).width, TextLayout::measure(text, Font::systemFont(12)).width);

  // The ink of one line sits around the middle of a tall label.
  Ref<Label> tall = make<Label>(Rect{0, 100, 200, 100});
  tall->setText("Middle");
  window.addSubview(tall);
  render();
  int top = -1, bottom = -1;
  for (int y = 100; y < 200; ++y) {
    for (int x = 0; x < 200; ++x) {
      // Alpha above half counts as ink, which leaves out faint edges. One such pixel settles the
      // row, hence the break.
      if (picture.pixel(x, y) >> 24 > 0x80) {
        if (top < 0) top = y;
        bottom = y;
        break;
      }
    }
  }
  // With no ink both rows stay -1, and the midpoint below would mean nothing.
  ASSERT_GE(top, 0);
  // The label spans y 100 to 200, so its middle is 150. The slack of 4 allows for letters not
  // filling their line evenly above and below.
  EXPECT_NEAR((top + bottom) / 2.0, 150, 4);
}

TEST_F(ControlsTest, ShrinkingLabelsUseASmallerFontOnlyWhenTheTextDoesNotFit) {
  // Measured by the width of the ink: a shrunk line fits where the plain one is cut.
  auto inkWidth = [this](Label& label) {
    // The caller's reference keeps the label alive when it is removed again below, so the same
    // label can be measured repeatedly.
    window.addSubview(Ref<Label>(&label));
    render();
    int last = -1;
    // The scan covers the window's whole width, not just the label's 100 points, so ink spilling
    // past the label is seen. Columns go left to right, so the last hit is the rightmost.
    for (int x = 0; x < 320; ++x)
      for (int y = 0; y < 40; ++y)
        if (picture.pixel(x, y) >> 24 > 0x40) last = x;
    label.removeFromSuperview();
    return last;
  };
  const std::string text = "A line much too long for its label";
  Ref<Label> label = make<Label>(Rect{0, 0, 100, 40});
  label->setText(text);
  const int cut = inkWidth(*label);
  // A minimum size above zero turns shrinking on, and zero turns it off again further down.
  // "Short" must end at the same column either way, since it fits at full size.
  label->setMinimumFontSize(6);
  const int shrunk = inkWidth(*label);
  EXPECT_LT(shrunk, 100);
  EXPECT_LE(cut, 100);
  label->setText("Short");
  const int plain = inkWidth(*label);
  label->setMinimumFontSize(0);
  EXPECT_EQ(inkWidth(*label), plain);
}

TEST_F(ControlsTest, ImageViewsAndIndicatorsSizeToFit) {
  Ref<ImageView> imageView = make<ImageView>(solidImage({0, 1, 0, 1}, {26, 19.5f}));
  // The picture's height of 19.5 becomes a frame height of 20.
  uitest::expectRect(imageView->frame(), {0, 0, 26, 20});
  EXPECT_FALSE(imageView->isUserInteractionEnabled());

  Ref<ActivityIndicator> large = make<ActivityIndicator>(ActivityIndicator::WHITE_LARGE);
  // Starts far too large, to show that sizeToFit shrinks to the style's own size. The small one
  // below has its size from construction.
  large->setFrame({0, 0, 320, 320});
  large->sizeToFit();
  uitest::expectRect(large->frame(), {0, 0, 37, 37});
  Ref<ActivityIndicator> small = make<ActivityIndicator>(ActivityIndicator::WHITE);
  uitest::expectRect(small->frame(), {0, 0, 20, 20});
}

TEST_F(ControlsTest, IndicatorsTurnByTheClockWhileAnimatingAndHideWhenStopped) {
  Ref<ActivityIndicator> spinner = make<ActivityIndicator>(ActivityIndicator::WHITE);
  window.addSubview(spinner);
  EXPECT_TRUE(spinner->isHidden());
  spinner->startAnimating();
  EXPECT_FALSE(spinner->isHidden());
  render();
  EXPECT_EQ(spinner->step(), 0);
  // 1000000 / 12 is 83333 in whole numbers, so the clock moves by 250999: past three intervals
  // (249999) and short of the fourth (333332).
  clock.advance(1000000 / 12 * 3 + 1000);
  // Only the loop is run, not render(), so the needsDisplay check sees what the loop's own display
  // pass did.
  host::RunLoop::main().runPending();
  EXPECT_EQ(spinner->step(), 3);
  EXPECT_FALSE(spinner->needsDisplay());  // the timer marked it and the display pass drew it
  spinner->stopAnimating();
  EXPECT_TRUE(spinner->isHidden());
  // Takes effect at once on a spinner that has already stopped, without another start and stop.
  spinner->setHidesWhenStopped(false);
  EXPECT_FALSE(spinner->isHidden());
}

}  // namespace
