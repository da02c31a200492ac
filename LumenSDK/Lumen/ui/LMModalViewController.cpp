/*
 * Builds a themed dialog over a dimmed background, animates it in, and reports the pressed button
 * when the closing animation ends. Creating a dialog adds its view to the parent, which brings
 * loadView to build the parts and begin the first animation step; animationDidStop then carries
 * the chain on. A press, from the skinned view or through the Back key, stores the button's id.
 * That stored id keeps the opening chain from going on and is later handed to the delegate. The
 * destructor takes back the key, the notices and the timer, since their callbacks hold a plain
 * pointer to the dialog.
 */
#include "LMModalViewController.h"

#include "LMPrivateSession.h"
#include "LMTheming.h"

#include <host/ui/BackKey.h>
#include <host/ui/ScrollView.h>
#include <host/ui/Window.h>

#include <algorithm>

namespace {

// The state set without animation in loadView. From here the panel's scale goes 0.2, 1.1, 1.0 and
// its alpha 0.2, 0.5, 1.0, while the background's alpha goes 0.2, 0.5, 0.4.
const float OPENING_SCALE = 0.2f;
const float OPENING_ALPHA = 0.2f;
// A dialog in a popover keeps this far from the popover's top.
const float POPOVER_TOP_MARGIN = 20;
// After a turn a dialog in a popover waits for the popover to settle before it fits itself again.
const int64_t POPOVER_RESIZE_DELAY_MICROS = 500000;

// Black at the given opacity. The alpha sits in the background colour, not on the view, so the
// panel inside is not faded along with it.
host::ui::Color dimmed(float alpha) {
  return host::ui::Color::gray(0, alpha);
}

}  // namespace

host::ui::Ref<LMModalViewController> LMModalViewController::create(
    LMScreenParts& parts, std::shared_ptr<LMUIDescription> description, host::ui::View* parentView,
    bool workarounds, bool fullScreen, bool inPopover) {
  // Refused before anything is built: on null the parent is untouched, no key is taken and no
  // notice is observed.
  if (!description || !description->dataAvailable() || !parentView) return nullptr;
  host::ui::Ref<LMModalViewController> dialog(new LMModalViewController(
      parts, std::move(description), parentView, workarounds, fullScreen, inPopover));
  dialog->attachToParent();
  return dialog;
}

LMModalViewController::LMModalViewController(LMScreenParts& parts,
                                             std::shared_ptr<LMUIDescription> description,
                                             host::ui::View* parentView, bool workarounds, bool fullScreen,
                                             bool inPopover)
    : m_parts(parts),
      m_currentUIDescription(std::move(description)),
      m_parentView(parentView),
      m_useWorkarounds(workarounds),
      m_isFullScreen(fullScreen),
      m_isInPopover(inPopover),
      m_isAttachedToMainWindow(parentView == host::ui::Window::main()) {}

void LMModalViewController::attachToParent() {
  m_parentView->addSubview(view());
  setParentScrolling(false);
  // The handler's result says whether the key was used up; cancel returns false for a dialog
  // without buttons. The entry is released by a press or by the destructor, whichever comes first.
  host::ui::BackKey::take(this, [this] { return cancel(); });
  m_parts.session().observeOrientationNotices(
      this, [this](const host::Notification& notification) { willRotate(notification); },
      [this](const host::Notification& notification) { didRotate(notification); });
}

LMModalViewController::~LMModalViewController() {
  host::ui::BackKey::release(this);
  host::NotificationCenter::defaultCenter().removeObserver(this);
  if (m_popoverResizeTimer) host::RunLoop::main().cancelTimer(m_popoverResizeTimer);
  if (m_skinnedView) m_skinnedView->removeFromSuperview();
  // isViewLoaded is asked first, so that view() is not called on a dialog whose view was never
  // loaded.
  if (isViewLoaded() && LMPrivateSession::isOnPreiOS5()) view()->removeFromSuperview();
}

// Any orientation other than the two landscape ones counts as portrait. A full-screen tablet gives
// 768 x 1024 upright and 1024 x 768 in landscape; a phone gives 320 x 480 and 480 x 320.
host::Rect LMModalViewController::rectForDeviceOrientation(int orientation, bool fullScreen, bool tablet) {
  if (!fullScreen) return {0, 0, DIALOG_SIZE, DIALOG_SIZE};
  const bool landscape =
      orientation == host::INTERFACE_LANDSCAPE_RIGHT || orientation == host::INTERFACE_LANDSCAPE_LEFT;
  const host::Size portrait = tablet ? host::Size{768, 1024} : host::Size{320, 480};
  return landscape ? host::Rect{0, 0, portrait.height, portrait.width}
                   : host::Rect{0, 0, portrait.width, portrait.height};
}

void LMModalViewController::loadView() {
  LMPrivateSession& session = m_parts.session();
  const int orientation = session.currentDeviceOrientation();
  const host::Rect box = m_isFullScreen || m_isAttachedToMainWindow
                             ? rectForDeviceOrientation(orientation, true, session.isRunningOniPad())
                             : m_parentView->bounds();
  auto root = host::ui::make<host::ui::View>(box);
  root->setAutoresizingMask(host::ui::View::FLEXIBLE_WIDTH | host::ui::View::FLEXIBLE_HEIGHT);

  // Kept in a named value because elementDictionary and type point into it.
  const host::Value element = m_currentUIDescription->flatUIElement();
  const host::Dictionary* elementDictionary = element.dictionary();
  const std::string* type = element["type"].string();
  host::Rect panel = rectForDeviceOrientation(orientation, m_isFullScreen, session.isRunningOniPad());
  if (!m_isFullScreen) {
    // In a 320 x 480 box the 280-point panel gets top 240 - 140 = 100 and x 160 - 140 = 20. In a
    // popover 300 high, top would be 10 and is raised to 20.
    float top = box.height / 2 - panel.height / 2;
    if (m_isInPopover) top = std::max(top, POPOVER_TOP_MARGIN);
    // The box's origin is added because the root's bounds are set to box below, origin included.
    panel.x = box.x + box.width / 2 - panel.width / 2;
    panel.y = box.y + top;
  }
  m_skinnedView = host::ui::make<LMSkinnedView>(
      m_parts, elementDictionary ? *elementDictionary : host::Dictionary(),
      type ? m_parts.theming().getSkinDescription(*type) : std::nullopt, panel, nullptr, false);
  root->addSubview(m_skinnedView);
  m_skinnedView->setDelegate(this);

  if (m_useWorkarounds && m_isAttachedToMainWindow)
    root->setTransform(session.workaroundTransformForCurrentDeviceOrientation());
  m_skinnedView->setTransform(host::AffineTransform::makeScale(OPENING_SCALE, OPENING_SCALE));
  // For a phone in landscape the box is 480 x 320, yet the centre is (160, 240), that of the
  // upright window.
  if (m_isAttachedToMainWindow) {
    // The middle of the window, which does not turn.
    root->setCenter({std::min(box.width, box.height) / 2, std::max(box.width, box.height) / 2});
    // The size is set through the bounds: under a rotation the frame is the box around the turned
    // view.
    root->setBounds(box);
  } else {
    root->setCenter({box.width / 2, box.height / 2});
    root->setBounds(box);
    // The centre above leaves out the box's origin. The frame puts it right: a parent scrolled to
    // y = 100 is covered from 100 on.
    root->setFrame(box);
  }
  root->setBackgroundColor(dimmed(OPENING_ALPHA));
  m_skinnedView->setAlpha(OPENING_ALPHA);
  // Has to come before animateStep, which reaches the root through view().
  setView(root);

  animateStep(OPENING_ANIMATION, 1.1f, 0.5f, 0.5f);
}

void LMModalViewController::animateStep(const char* name, float scale, float alpha, float backgroundAlpha) {
  host::ui::Animation::begin(name);
  host::ui::Animation::setDelegate(this);
  m_skinnedView->setTransform(host::AffineTransform::makeScale(scale, scale));
  m_skinnedView->setAlpha(alpha);
  view()->setBackgroundColor(dimmed(backgroundAlpha));
  host::ui::Animation::commit();
  // Pairs with blockStopped in animationDidStop.
  m_animationHold.blockBegan();
}

void LMModalViewController::skinnedViewButtonPressedWithId(LMSkinnedView&, const std::string& itemId,
                                                           const std::string&,
                                                           const std::optional<std::string>&) {
  // Answered, it closes: the key goes to what lies below.
  host::ui::BackKey::release(this);
  // Stored before the closing block begins, so that an opening step ending meanwhile finds it and
  // starts no settling step over the closing one.
  m_pendingButtonId = itemId;
  setParentScrolling(true);
  host::ui::Animation::begin(BUTTON_PRESS_ANIMATION);
  host::ui::Animation::setDelegate(this);
  // Doubles the scale the panel has now: 1.0 becomes 2.0 once settled, 1.1 becomes 2.2 during the
  // opening step.
  m_skinnedView->setTransform(m_skinnedView->transform().scaled(2, 2));
  m_skinnedView->setAlpha(0);
  view()->setAlpha(0);
  host::ui::Animation::commit();
  m_animationHold.blockBegan();
}

bool LMModalViewController::cancel() {
  const std::optional<host::Dictionary>& skin = m_skinnedView->skinDescription();
  // The second button is tried first; a skin with just button1 falls through to it.
  for (const char* button : {"button2", "button1"}) {
    if (skin && LMSkinnedView::skinItemForId(button, &*skin)) {
      skinnedViewButtonPressedWithId(*m_skinnedView, button, "", std::nullopt);
      return true;
    }
  }
  return false;
}

void LMModalViewController::animationDidStop(const std::string& name, bool, void*) {
  // A press during the opening leaves the dialog closing.
  if (name == OPENING_ANIMATION && !m_pendingButtonId)
    animateStep(SETTLING_ANIMATION, 1.0f, 1.0f, 0.4f);
  else if (name == BUTTON_PRESS_ANIMATION && m_delegate && m_pendingButtonId)
    m_delegate->modalViewControllerButtonPressedWithId(*this, *m_pendingButtonId);
  // Comes last: after the opening step the settling block has already been counted, so the hold
  // does not run out between the two.
  m_animationHold.blockStopped();
}

void LMModalViewController::setParentScrolling(bool enabled) {
  if (auto* scrollView = dynamic_cast<host::ui::ScrollView*>(m_parentView))
    scrollView->setScrollEnabled(enabled);
}

void LMModalViewController::didRotate(const host::Notification&) {
  if (!m_isInPopover || m_isFullScreen || m_isAttachedToMainWindow || !LMPrivateSession::isOnPreiOS5())
    return;
  // A further turn starts the wait again, so several quick turns end in one resize.
  if (m_popoverResizeTimer) host::RunLoop::main().cancelTimer(m_popoverResizeTimer);
  m_popoverResizeTimer = host::RunLoop::main().addTimer(POPOVER_RESIZE_DELAY_MICROS, false, [this] {
    // Cleared first, so that the destructor does not cancel a timer that has already fired.
    m_popoverResizeTimer = 0;
    resizeViewInsidePopoverPostRotation();
  });
}

void LMModalViewController::resizeViewInsidePopoverPostRotation() {
  view()->setFrame(m_parentView->bounds());
  view()->setNeedsDisplay();
}
