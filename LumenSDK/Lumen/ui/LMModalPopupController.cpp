/*
 * Shows a skinned popup over a parent view and takes it down again, after a chain of animation
 * steps or at a touch. create() starts it: the view is built, placed at the parent's lower edge as
 * the user sees it and animated, and animationDidStop picks each next step by the name of the one
 * that ended. m_dismissed cuts the chain once the end has begun, and finish() reports to the
 * observer unless abandon() has cleared it. m_turn, the workaround rotation, enters both placement
 * and scaling, so didRotate has to renew it.
 */
#include "LMModalPopupController.h"

#include "LMPrivateSession.h"
#include "LMTheming.h"

#include <host/RunLoop.h>

#include <cmath>

namespace {

const float OPENING_SCALE = 0.2f;
const float OPENING_ALPHA = 0.2f;
// The alpha the pause step moves to: a change too small to see, so the step lasts its delay.
const float PAUSE_ALPHA = 0.99f;

}  // namespace

LMModalPopupView::LMModalPopupView(LMScreenParts& parts, host::Dictionary uiElement,
                                   std::optional<host::Dictionary> skinDescription)
    : LMSkinnedView(parts, std::move(uiElement), std::move(skinDescription), host::Rect{}, nullptr, false) {}

// Closes when the finger goes down, not when it lifts. The base class's handler is not called.
void LMModalPopupView::touchesBegan(const host::ui::TouchSet&, host::ui::Event*) {
  if (m_popupDelegate) m_popupDelegate->popupViewClose();
}

host::ui::Ref<LMModalPopupController> LMModalPopupController::create(
    LMScreenParts& parts, std::shared_ptr<LMUIDescription> description, host::ui::View* parentView,
    bool workarounds, LMModalPopupObserver* observer) {
  // start() waits until a Ref holds the popup, because it may itself make a Ref to this.
  host::ui::Ref<LMModalPopupController> popup(
      new LMModalPopupController(parts, std::move(description), parentView, workarounds, observer));
  popup->start();
  return popup;
}

// m_turn is initialised through currentTurn(), which reads m_parts and m_useWorkarounds, so those
// two must be declared before it in the class.
LMModalPopupController::LMModalPopupController(LMScreenParts& parts,
                                               std::shared_ptr<LMUIDescription> description,
                                               host::ui::View* parentView, bool workarounds,
                                               LMModalPopupObserver* observer)
    : m_parts(parts),
      m_currentUIDescription(std::move(description)),
      m_parentView(parentView),
      m_useWorkarounds(workarounds),
      m_observer(observer),
      m_turn(currentTurn()) {}

host::AffineTransform LMModalPopupController::currentTurn() const {
  return m_useWorkarounds ? m_parts.session().workaroundTransformForCurrentDeviceOrientation()
                          : host::AffineTransform();
}

void LMModalPopupController::start() {
  if (!m_currentUIDescription || !m_currentUIDescription->dataAvailable() || !m_parentView) {
    // Nothing to show: the observer hears the end at once, on the next turn, as after a slide.
    m_dismissed = true;
    // The captured Ref keeps the popup alive until the next turn, and create() has returned to its
    // caller before the observer is told.
    host::ui::Ref<LMModalPopupController> self(this);
    host::RunLoop::main().perform([self] { self->finish(); });
    return;
  }
  m_parts.session().observeOrientationNotices(
      this, [this](const host::Notification& notification) { willRotate(notification); },
      [this](const host::Notification& notification) { didRotate(notification); });
  view();
  placeForCurrentOrientation();
  animateStep(GROW_ANIMATION, 1.1f, 0.5f);
}

LMModalPopupController::~LMModalPopupController() {
  host::NotificationCenter::defaultCenter().removeObserver(this);
  if (isViewLoaded()) view()->removeFromSuperview();
}

// Centres the popup across the interface's downward axis and puts it against the far edge along
// it. Unturned, a 300 x 100 popup in a 320 x 480 window has down (0, 1) and gets the centre (160,
// 430), so its lower edge is at 480. With a quarter turn whose down is (-1, 0) the box is 100 x
// 300 and the centre (50, 240), against the left edge.
host::Point LMModalPopupController::centreInWindow(host::Size window, host::Size popup,
                                                   const host::AffineTransform& turn) {
  const host::Size box = turn.apply(host::Rect{0, 0, popup.width, popup.height}).size();
  // The interface's downward direction in the window: a turn by quarters moves it to an axis.
  const float downX = std::round(turn.c), downY = std::round(turn.d);
  return {(window.width + downX * (window.width - box.width)) / 2,
          (window.height + downY * (window.height - box.height)) / 2};
}

void LMModalPopupController::loadView() {
  // The local value has to outlive the two pointers below, which point into it. An element that is
  // no dictionary gives an empty one, and one without a type gives no skin.
  const host::Value element = m_currentUIDescription->flatUIElement();
  const host::Dictionary* elementDictionary = element.dictionary();
  const std::string* type = element["type"].string();
  auto popupView =
      host::ui::make<LMModalPopupView>(m_parts, elementDictionary ? *elementDictionary : host::Dictionary(),
                                       type ? m_parts.theming().getSkinDescription(*type) : std::nullopt);
  popupView->setPopupDelegate(this);
  popupView->setOpaque(true);
  popupView->setAlpha(OPENING_ALPHA);
  popupView->setTransform(m_turn.scaled(OPENING_SCALE, OPENING_SCALE));
  setView(popupView);
}

LMModalPopupView* LMModalPopupController::popupView() const {
  return isViewLoaded() ? static_cast<LMModalPopupView*>(const_cast<LMModalPopupController*>(this)->view())
                        : nullptr;
}

void LMModalPopupController::placeForCurrentOrientation() {
  host::ui::View& popup = *view();
  const host::Size size = popup.sizeThatFits({0, 0});
  // Bounds and centre are set instead of the frame, which is not meaningful while the view carries
  // a scale or turn. The centre is worked out from the full size, whatever scale the animation has
  // reached.
  popup.setBounds({popup.bounds().x, popup.bounds().y, size.width, size.height});
  popup.setCenter(centreInWindow(m_parentView->bounds().size(), size, m_turn));
  m_parentView->addSubview(view());
  m_parentView->bringSubviewToFront(&popup);
  popup.setNeedsDisplay();
}

bool LMModalPopupController::shouldAutorotateToInterfaceOrientation(host::InterfaceOrientation orientation) {
  return LMTheming::shouldAutorotateToInterfaceOrientationStockAnswer(m_parts.session(), orientation);
}

void LMModalPopupController::animateStep(const char* name, std::optional<float> scale, float alpha,
                                         double delay) {
  host::ui::Animation::begin(name);
  host::ui::Animation::setDelegate(this);
  host::ui::Animation::setDelay(delay);
  // Built from m_turn rather than from the current transform, so scales replace each other: 1.1
  // followed by 1.0 ends at 1.0, not at 1.1. Without a scale the transform stays as it is.
  if (scale) view()->setTransform(m_turn.scaled(*scale, *scale));
  view()->setAlpha(alpha);
  host::ui::Animation::commit();
  m_animationHold.blockBegan();
}

void LMModalPopupController::slideAway(bool fromCurrentState) {
  // Set before the animation starts, so that a chain step which stops during the slide launches no
  // further step.
  m_dismissed = true;
  host::ui::Animation::begin(SLIDE_ANIMATION);
  host::ui::Animation::setDelegate(this);
  host::ui::Animation::setBeginsFromCurrentState(fromCurrentState);
  view()->setAlpha(1.0f);
  view()->setTransform(view()->transform().translated(0, SLIDE_DISTANCE));
  host::ui::Animation::commit();
  m_animationHold.blockBegan();
}

// The order is grow, settle, pause, restore, slide, finish. Whether a step ran to its end is
// ignored, so an interrupted step also leads on to the next one unless the popup is dismissed.
void LMModalPopupController::animationDidStop(const std::string& name, bool, void*) {
  if (name == SLIDE_ANIMATION)
    finish();
  else if (m_dismissed)
    ;  // the slide has begun: the chain ends there
  else if (name == GROW_ANIMATION)
    animateStep(SETTLE_ANIMATION, 1.0f, 1.0f);
  else if (name == SETTLE_ANIMATION)
    animateStep(PAUSE_ANIMATION, std::nullopt, PAUSE_ALPHA, PAUSE_SECONDS);
  else if (name == PAUSE_ANIMATION)
    animateStep(RESTORE_ANIMATION, std::nullopt, 1.0f);
  else if (name == RESTORE_ANIMATION)
    slideAway(false);
  // Comes last: a following step has by then announced its own blockBegan, and finish() has
  // returned from the observer.
  m_animationHold.blockStopped();
}

void LMModalPopupController::popupViewClose() {
  // Further touches during the slide, or after abandon(), do nothing. A touch may come in the
  // middle of a step, hence the slide from the current state.
  if (m_dismissed) return;
  slideAway(true);
}

void LMModalPopupController::abandon() {
  // With the observer cleared, a slide or a postponed finish() that ends later still removes the
  // view but tells nobody.
  m_observer = nullptr;
  m_dismissed = true;
  host::NotificationCenter::defaultCenter().removeObserver(this);
  if (isViewLoaded()) view()->removeFromSuperview();
}

void LMModalPopupController::finish() {
  if (isViewLoaded()) view()->removeFromSuperview();
  if (m_observer) m_observer->modalPopupFinished(*this);
}

void LMModalPopupController::willRotate(const host::Notification&) {
  view()->setAlpha(0);
  view()->setHidden(true);
}

// Shown again at the new orientation's corner, turned for it (keeping the scale and slide the
// chain has reached).
void LMModalPopupController::didRotate(const host::Notification&) {
  host::ui::View& popup = *view();
  const host::AffineTransform turn = currentTurn();
  // The transform is the scale and slide followed by the old turn; appending that turn's inverse
  // cancels it, and the new turn takes its place.
  popup.setTransform(popup.transform().concat(m_turn.inverted()).concat(turn));
  // Must precede the placement below, which reads m_turn to find the lower edge.
  m_turn = turn;
  popup.setAlpha(1.0f);
  popup.setHidden(false);
  placeForCurrentOrientation();
}
