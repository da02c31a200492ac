/*
 * Keeps a transparent view on the main window turned to match the device by means of its own
 * transform. Each orientation notification reaches didRotate, which calls the rotation callbacks
 * by hand, and the second of them animates the view. The transform is computed from the initial
 * orientation and not from the previous turn, so successive turns do not add up. The animation
 * hold is told when each turn begins and ends.
 */
#include "LMTestUIViewController.h"

#include "LMPrivateSession.h"

#include <host/Device.h>
#include <host/ui/Window.h>

#include <cmath>

const char* const LMTestUIViewController::ROTATION_ANIMATION = "test";

namespace {

const float HOST_WIDTH = 320;
const float HOST_HEIGHT = 480;
// A half turn (or none) takes twice as long as a quarter turn.
const double HALF_TURN_SECONDS = 0.6;
const double QUARTER_TURN_SECONDS = 0.3;

bool inPortrait(int orientation) {
  return orientation == host::INTERFACE_PORTRAIT || orientation == host::INTERFACE_PORTRAIT_UPSIDE_DOWN;
}

bool inLandscape(int orientation) {
  return orientation == host::INTERFACE_LANDSCAPE_RIGHT || orientation == host::INTERFACE_LANDSCAPE_LEFT;
}

// Quarter turns from a starting layout to device orientations 1 to 4.
const int PORTRAIT_START_TURNS[4] = {0, 2, 1, -1};
// Each row has its 0 at its own starting orientation: here at index 3, which is device orientation
// 4. Going from there to orientation 1 reads index 0, one quarter turn.
const int LANDSCAPE_LEFT_START_TURNS[4] = {1, -1, 2, 0};
const int LANDSCAPE_RIGHT_START_TURNS[4] = {-1, 1, 0, 2};

}  // namespace

// The initial orientation is copied from the current one, which works because m_currentOrientation
// is declared first and so is initialised first.
LMTestUIViewController::LMTestUIViewController(LMPrivateSession& session)
    : m_session(session),
      m_currentOrientation(session.currentDeviceOrientation()),
      m_initialOrientation(m_currentOrientation) {
  host::NotificationCenter::defaultCenter().addObserver(
      this, host::Device::ORIENTATION_DID_CHANGE_NOTIFICATION, nullptr,
      [this](const host::Notification& notification) { didRotate(notification); });
  if (host::ui::Window* window = host::ui::Window::main()) {
    window->addSubview(view());
    window->bringSubviewToFront(view());
  }
}

LMTestUIViewController::~LMTestUIViewController() {
  // The observer's lambda captures this, so it must be gone before the object is.
  host::NotificationCenter::defaultCenter().removeObserver(this);
  // Always taken off the window: the host is gone, so nothing would ever turn or remove its view.
  if (isViewLoaded()) view()->removeFromSuperview();
}

void LMTestUIViewController::loadView() {
  auto hostView = host::ui::make<host::ui::View>(rectForOrientation(m_initialOrientation));
  hostView->setAutoresizingMask(host::ui::View::FLEXIBLE_WIDTH | host::ui::View::FLEXIBLE_HEIGHT);
  hostView->setAlpha(0);
  hostView->setOpaque(false);
  hostView->setCenter({HOST_WIDTH / 2, HOST_HEIGHT / 2});
  setView(hostView);
}

void LMTestUIViewController::didRotate(const host::Notification&) {
  const int orientation = host::Device::orientation();
  willRotateToInterfaceOrientation(host::InterfaceOrientation(orientation), 0);
  didRotateFromInterfaceOrientation(host::InterfaceOrientation(m_currentOrientation));
  // Updated last, because the call above still needs the orientation the device turned from.
  m_currentOrientation = orientation;
}

void LMTestUIViewController::didRotateFromInterfaceOrientation(host::InterfaceOrientation previous) {
  ViewController::didRotateFromInterfaceOrientation(previous);
  const int device = m_session.currentDeviceOrientation();
  // Portrait to upside down stays within one pair and takes 0.6 seconds; portrait to landscape
  // takes 0.3. Face up or down belongs to neither pair, so it also takes 0.3.
  const bool halfTurnOrNone =
      (inPortrait(previous) && inPortrait(device)) || (inLandscape(previous) && inLandscape(device));
  const host::AffineTransform turn =
      workaroundTransformForCurrentDeviceOrientation(inLandscape(m_initialOrientation));
  const host::Rect rect = rectForOrientation(device);

  host::ui::View& hostView = *view();
  hostView.setCenter({rect.width / 2, rect.height / 2});
  host::ui::Animation::begin(ROTATION_ANIMATION);
  host::ui::Animation::setDuration(halfTurnOrNone ? HALF_TURN_SECONDS : QUARTER_TURN_SECONDS);
  host::ui::Animation::setDelegate(this);
  // Begun before the commit, so the hold is in place by the time animationDidStop can end it.
  m_animationHold.blockBegan();
  hostView.setTransform(turn);
  hostView.setFrame(rect);
  host::ui::Animation::commit();
}

void LMTestUIViewController::animationDidStop(const std::string& name, bool, void*) {
  // Only the turn's own animation may end the hold, to keep the begun and stopped calls paired.
  if (name == ROTATION_ANIMATION) m_animationHold.blockStopped();
}

host::AffineTransform LMTestUIViewController::workaroundTransformForCurrentDeviceOrientation(
    bool initialIsLandscape) const {
  const int device = m_session.currentDeviceOrientation();
  // Values outside 1 to 4, such as face up, give no rotation; the check also keeps the table index
  // below within 0 to 3.
  if (device < host::INTERFACE_PORTRAIT || device > host::INTERFACE_LANDSCAPE_LEFT)
    return host::AffineTransform();
  const int* turns = !initialIsLandscape                                      ? PORTRAIT_START_TURNS
                     : m_initialOrientation == host::INTERFACE_LANDSCAPE_LEFT ? LANDSCAPE_LEFT_START_TURNS
                                                                              : LANDSCAPE_RIGHT_START_TURNS;
  // From a portrait start, device orientation 3 reads index 2, which is 1, and gives a rotation of
  // pi / 2; orientation 2 reads index 1, which is 2, and gives pi.
  const int quarterTurns = turns[device - 1];
  if (quarterTurns == 0) return host::AffineTransform();
  return host::AffineTransform::makeRotation(float(quarterTurns * M_PI / 2));
}

host::Rect LMTestUIViewController::rectForOrientation(int) {
  return {0, 0, HOST_WIDTH, HOST_HEIGHT};
}
