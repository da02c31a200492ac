/*
 * Draws a ring of twelve spokes whose bright one moves round about once a second. No position is
 * stored: starting notes the time and adds a repeating timer that only marks the view for
 * redrawing, and drawRect works out the bright spoke from the clock, so late ticks do not slow the
 * turn. Stopping cancels the timer and sets its id back to 0.
 */
#include <host/ui/ActivityIndicator.h>

#include <host/Clock.h>
#include <host/ui/GraphicsContext.h>

#include <cmath>

namespace host::ui {

namespace {

const int SPOKES = 12;
const int64_t STEP_MICROS = 1000000 / SPOKES;

float sideOf(ActivityIndicator::Style style) {
  return style == ActivityIndicator::WHITE_LARGE ? 37 : 20;
}

}  // namespace

ActivityIndicator::ActivityIndicator(Style style)
    : View(Rect{0, 0, sideOf(style), sideOf(style)}), m_style(style) {
  setHidden(true);
}

ActivityIndicator::~ActivityIndicator() {
  // The timer's callback holds a bare this, so it must not outlive the view.
  if (m_timer) RunLoop::main().cancelTimer(m_timer);
}

void ActivityIndicator::setStyle(Style style) {
  m_style = style;
  setNeedsDisplay();
}

void ActivityIndicator::startAnimating() {
  if (isAnimating()) return;
  m_startMicros = Clock::now();
  m_timer = RunLoop::main().addTimer(STEP_MICROS, true, [this] { setNeedsDisplay(); });
  setHidden(false);
  setNeedsDisplay();
}

void ActivityIndicator::stopAnimating() {
  if (!isAnimating()) return;
  RunLoop::main().cancelTimer(m_timer);
  m_timer = 0;
  if (m_hidesWhenStopped) setHidden(true);
  setNeedsDisplay();
}

void ActivityIndicator::setHidesWhenStopped(bool hides) {
  m_hidesWhenStopped = hides;
  if (!isAnimating()) setHidden(hides);
}

int ActivityIndicator::step() const {
  // 250000 microseconds after the start give 250000 / 83333 = 3, so spoke 3 is bright; after spoke
  // 11 the remainder returns to 0.
  return isAnimating() ? int((Clock::now() - m_startMicros) / STEP_MICROS % SPOKES) : 0;
}

void ActivityIndicator::drawRect(GraphicsContext& context, const Rect& rect) {
  const float side = std::min(rect.width, rect.height);
  const float shade = m_style == GRAY ? 0.5f : 1;
  const int bright = step();
  context.saveState();
  context.translate(rect.x + rect.width / 2, rect.y + rect.height / 2);
  for (int spoke = 0; spoke < SPOKES; ++spoke) {
    // The spokes behind the bright one fade out.
    const int behind = (bright - spoke + SPOKES) % SPOKES;
    // With spoke 2 bright, spoke 11 is (2 - 11 + 12) % 12 = 3 behind and gets opacity 1 - 0.7 * 3
    // / 12 = 0.825.
    context.setFillColor(Color::gray(shade, 1 - 0.7f * behind / SPOKES));
    context.fillRect({side * 0.22f, -side * 0.04f, side * 0.26f, side * 0.08f});
    context.rotate(float(2 * M_PI / SPOKES));
  }
  context.restoreState();
}

Size ActivityIndicator::sizeThatFits(Size) const {
  return {sideOf(m_style), sideOf(m_style)};
}

}  // namespace host::ui
