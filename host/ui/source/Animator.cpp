/*
 * Turns property changes made between begin and commit into timed animations, while the views'
 * models take the new values at once. Open blocks form a stack; before each change the view calls
 * viewWillChange, which notes the old value in the innermost block. commit pairs those with the
 * model's values as the targets and moves them to the running list. Each tick drops what has
 * ended, gives the views their sampled presentation and reports finished blocks to their
 * delegates. At most one animation runs for a view and property.
 */
#include <host/Clock.h>
#include <host/ui/Animator.h>

#include <algorithm>
#include <cmath>

namespace host::ui {

namespace {

const int64_t DISPLAY_LINK_MICROS = 16667;

int64_t micros(double seconds) {
  return int64_t(std::llround(seconds * 1e6));
}

float eased(AnimationCurve curve, float t) {
  switch (curve) {
    case AnimationCurve::LINEAR:
      return t;
    case AnimationCurve::EASE_IN:
      return t * t * t;
    case AnimationCurve::EASE_OUT:
      return 1 - std::pow(1 - t, 3.0f);
    case AnimationCurve::EASE_IN_OUT:
      break;
  }
  // Two cubic halves that meet at 0.5: t = 0.25 gives 4 * 0.015625 = 0.0625, and t = 0.75 gives 1
  // - 0.125 / 2 = 0.9375.
  return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.0f) / 2;
}

float mix(float from, float to, float t) {
  return from + (to - from) * t;
}

Point mix(Point from, Point to, float t) {
  return {mix(from.x, to.x, t), mix(from.y, to.y, t)};
}

Rect mix(const Rect& from, const Rect& to, float t) {
  return {mix(from.x, to.x, t), mix(from.y, to.y, t), mix(from.width, to.width, t),
          mix(from.height, to.height, t)};
}

AffineTransform mix(const AffineTransform& from, const AffineTransform& to, float t) {
  // The parts are mixed, not the matrix elements, so that a turn keeps its size: averaging the
  // elements of 0 and 90 degrees would shrink the view to about 0.71 halfway.
  const AffineTransform::Parts a = from.decompose(), b = to.decompose();
  AffineTransform::Parts parts;
  parts.translateX = mix(a.translateX, b.translateX, t);
  parts.translateY = mix(a.translateY, b.translateY, t);
  parts.rotation = mix(a.rotation, b.rotation, t);
  parts.skew = mix(a.skew, b.skew, t);
  parts.scaleX = mix(a.scaleX, b.scaleX, t);
  parts.scaleY = mix(a.scaleY, b.scaleY, t);
  return AffineTransform::compose(parts);
}

// Writes property at t between from and to into state.
void interpolate(ViewState& state, ViewProperty property, const ViewState& from, const ViewState& to,
                 float t) {
  switch (property) {
    case ViewProperty::CENTER:
      state.center = mix(from.center, to.center, t);
      break;
    case ViewProperty::BOUNDS:
      state.bounds = mix(from.bounds, to.bounds, t);
      break;
    case ViewProperty::TRANSFORM:
      // At the end the target is taken as it is, free of the rounding that decomposing and
      // composing would bring.
      state.transform = t >= 1 ? to.transform : mix(from.transform, to.transform, t);
      break;
    case ViewProperty::ALPHA:
      state.alpha = mix(from.alpha, to.alpha, t);
      break;
    case ViewProperty::BACKGROUND_COLOR:
      state.backgroundColor = Color::mix(from.backgroundColor, to.backgroundColor, t);
      break;
  }
}

}  // namespace

struct Animator::Block {
  std::string name;
  void* context = nullptr;
  AnimationDelegate* delegate = nullptr;
  double duration = 0.2;
  double delay = 0;
  AnimationCurve curve = AnimationCurve::EASE_IN_OUT;
  bool fromCurrent = false;
  std::vector<Change> changes;
  int64_t start = 0;  // after the delay
  int64_t end = 0;
  bool cutShort = false;

  float progress(int64_t now) const {
    // During the delay this holds the old value on show. When start equals end, one of these two
    // checks always answers, so the division below never meets zero.
    if (now <= start) return 0;
    if (now >= end) return 1;
    return eased(curve, float(double(now - start) / double(end - start)));
  }
};

Animator& Animator::shared() {
  static Animator animator;
  return animator;
}

Animator::Animator() {
  // Changes made before the first use of shared() go unobserved, which loses nothing, as no block
  // can be open yet.
  View::setChangeObserver(this);
}

void Animator::begin(const std::string& name, void* context) {
  auto block = std::make_shared<Block>();
  block->name = name;
  block->context = context;
  m_open.push_back(block);
}

void Animator::setDuration(double seconds) {
  if (!m_open.empty()) m_open.back()->duration = seconds;
}

void Animator::setDelay(double seconds) {
  if (!m_open.empty()) m_open.back()->delay = seconds;
}

void Animator::setCurve(AnimationCurve curve) {
  if (!m_open.empty()) m_open.back()->curve = curve;
}

void Animator::setBeginsFromCurrentState(bool fromCurrent) {
  if (!m_open.empty()) m_open.back()->fromCurrent = fromCurrent;
}

void Animator::setDelegate(AnimationDelegate* delegate) {
  if (!m_open.empty()) m_open.back()->delegate = delegate;
}

void Animator::viewWillChange(View& view, ViewProperty property) {
  if (m_open.empty() || !m_enabled) return;
  Block& block = *m_open.back();
  for (const Change& change : block.changes) {
    // A centre set from 0 to 10 and then to 20 in one block runs from 0 to 20: later changes only
    // move the target, which commit reads from the model.
    if (change.view.get() == &view && change.property == property) return;  // the first old value counts
  }
  // Starting from the shown value avoids a jump when an earlier animation of the property is still
  // under way; it must be sampled here, before commit replaces that animation.
  block.changes.push_back({&view, property, block.fromCurrent ? shownNow(view, Clock::now()) : view.model()});
}

void Animator::commit() {
  if (m_open.empty()) return;
  const std::shared_ptr<Block> block = m_open.back();
  m_open.pop_back();
  const int64_t now = Clock::now();
  if (!m_enabled) block->changes.clear();
  block->start = m_enabled ? now + micros(block->delay) : now;
  block->end = m_enabled ? block->start + micros(block->duration) : now;
  for (Change& change : block->changes) {
    replaceRunning(*change.view, change.property);
    m_running.push_back({change.view, change.property, change.from, change.view->model(), block});
  }
  block->changes.clear();
  // A block without changes is kept too, so its delegate still hears when its time is up.
  m_blocks.push_back(block);
  showSampledValues(now);
  updateDisplayLink();
}

void Animator::replaceRunning(View& view, ViewProperty property) {
  for (auto it = m_running.begin(); it != m_running.end(); ++it) {
    if (it->view.get() == &view && it->property == property) {
      // The older block will report itself unfinished, though its animations of other properties
      // run on.
      it->block->cutShort = true;
      m_running.erase(it);
      return;
    }
  }
}

void Animator::setEnabled(bool enabled) {
  m_enabled = enabled;
  if (enabled) return;
  // Cleared before sampling, so that every view still showing animated values falls back to its
  // model.
  m_running.clear();
  showSampledValues(Clock::now());
  for (const std::shared_ptr<Block>& block : m_blocks) report(block, false);
  m_blocks.clear();
  updateDisplayLink();
}

void Animator::tick(int64_t nowMicros) {
  // Ended animations go first: their views then show the model, and reportEndedBlocks sees only
  // what still runs.
  m_running.erase(std::remove_if(m_running.begin(), m_running.end(),
                                 [&](const PropertyAnimation& a) { return nowMicros >= a.block->end; }),
                  m_running.end());
  showSampledValues(nowMicros);
  reportEndedBlocks(nowMicros);
  updateDisplayLink();
}

ViewState Animator::shownNow(View& view, int64_t nowMicros) const {
  ViewState state = view.model();
  for (const PropertyAnimation& a : m_running) {
    if (a.view.get() == &view) interpolate(state, a.property, a.from, a.to, a.block->progress(nowMicros));
  }
  return state;
}

void Animator::showSampledValues(int64_t nowMicros) {
  std::vector<Ref<View>> shown;
  for (const PropertyAnimation& a : m_running) {
    if (std::find(shown.begin(), shown.end(), a.view.get()) == shown.end()) shown.push_back(a.view);
  }
  // Views shown last time but without a running animation now must lose their presentation, or
  // they would stay stuck at the last sample.
  for (const Ref<View>& view : m_shown) {
    if (std::find(shown.begin(), shown.end(), view.get()) == shown.end()) view->setPresentation(nullptr);
  }
  for (const Ref<View>& view : shown) {
    const ViewState state = shownNow(*view, nowMicros);
    view->setPresentation(&state);
  }
  m_shown.swap(shown);
}

void Animator::reportEndedBlocks(int64_t nowMicros) {
  auto running = [&](const Block* block) {
    return std::any_of(m_running.begin(), m_running.end(),
                       [&](const PropertyAnimation& a) { return a.block.get() == block; });
  };
  std::vector<std::shared_ptr<Block>> waiting;
  for (const std::shared_ptr<Block>& block : m_blocks) {
    // A block that was cut short is reported as soon as nothing of it runs, without waiting for
    // its end time; the others wait for that time even if they animate nothing.
    if (nowMicros >= block->end || (block->cutShort && !running(block.get())))
      report(block, !block->cutShort);
    else
      waiting.push_back(block);
  }
  m_blocks.swap(waiting);
}

// Always on a later turn than the one that ended the block.
void Animator::report(const std::shared_ptr<Block>& block, bool finished) {
  // The captured pointer keeps the block alive after m_blocks lets it go. The delegate is a bare
  // pointer and must live until this runs; being called later, it can start new animations without
  // disturbing the lists being walked.
  RunLoop::main().perform([block, finished] {
    if (block->delegate) block->delegate->animationDidStop(block->name, finished, block->context);
  });
}

void Animator::updateDisplayLink() {
  RunLoop& loop = RunLoop::main();
  if (isAnimating() && !m_displayLink) {
    // The callback is empty because waking the loop is enough: the window samples the animations
    // at the end of each turn, here about sixty times a second.
    m_displayLink = loop.addTimer(DISPLAY_LINK_MICROS, true, [] {});
  } else if (!isAnimating() && m_displayLink) {
    loop.cancelTimer(m_displayLink);
    m_displayLink = 0;
  }
}

}  // namespace host::ui
