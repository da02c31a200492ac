/*
 * Lays out the sign-in web view for the screen and lays it out again when the status bar turns.
 * The constructor sizes the dialog, adds the close button, sets the page's delegate, starts the
 * load and then listens for orientation changes. A device notification leads to a new layout only
 * when the status bar's orientation differs from m_orientation.
 */
#include "TwitterDialog.h"

#include "LMThemeImages.h"
#include "OAuth.h"

#include <host/Application.h>
#include <host/Device.h>
#include <host/NotificationCenter.h>
#include <host/Screen.h>
#include <host/ui/Animation.h>

#include <cmath>

using host::ui::View;

const char* const TwitterDialog::CLOSE_IMAGE_PATH = "images/twitter/close.png";

namespace {

const float CLOSE_BUTTON_SIZE = 20;
const float CLOSE_BUTTON_TOP = 5;
const float CLOSE_BUTTON_RIGHT = 25;  // from the right edge to the button's left side

int statusBarOrientation() {
  return host::Application::shared().statusBarOrientation();
}

bool isLandscape(int orientation) {
  return host::isLandscape(host::InterfaceOrientation(orientation));
}

}  // namespace

TwitterDialog::TwitterDialog(const std::string& url, host::WebViewDelegate* delegate, TwitterContext& context)
    : WebViewHost(host::Screen::main().applicationFrame()), m_context(context) {
  // Comes before attachCloseButton, which places the button by the frame set here.
  sizeToFitOrientation(true);
  setAutoresizingMask(View::FLEXIBLE_WIDTH | View::FLEXIBLE_HEIGHT);
  attachCloseButton();
  // The delegate decides the first load too, so it is set before loading.
  page().setDelegate(delegate);
  page().loadRequest(url);
  m_orientation = m_context.currentDeviceOrientation();
  host::NotificationCenter::defaultCenter().addObserver(
      this, host::Device::ORIENTATION_DID_CHANGE_NOTIFICATION, nullptr,
      [this](const host::Notification&) { deviceOrientationDidChange(); });
}

TwitterDialog::~TwitterDialog() {
  // The observer's callback captures this, so it must not outlive the dialog.
  host::NotificationCenter::defaultCenter().removeObserver(this);
  page().setDelegate(nullptr);
}

void TwitterDialog::attachCloseButton() {
  m_orientation = statusBarOrientation();
  m_closeButton = host::ui::make<host::ui::Button>();
  // Without a theme the button has no picture but keeps its place and its action.
  if (LMThemeImages* theme = m_context.themeImages())
    m_closeButton->setImage(theme->getImageFromPath(CLOSE_IMAGE_PATH), host::ui::Button::NORMAL);
  m_closeButton->setTitleColor(host::ui::Color::white(), host::ui::Button::NORMAL);
  m_closeButton->setTitleColor(host::ui::Color::white(), host::ui::Button::HIGHLIGHTED);
  m_closeButton->setTitleFont(host::ui::Font::boldSystemFont(12));
  m_closeButton->setShowsTouchWhenHighlighted(true);
  // Turned into landscape, the view's width is its frame's height.
  const float width = isLandscape(m_orientation) ? frame().height : frame().width;
  // The button is 20 wide and starts 25 from the right edge, which leaves 5 free: in a view 300
  // wide it spans 275 to 295.
  m_closeButton->setFrame(
      {width - CLOSE_BUTTON_RIGHT, CLOSE_BUTTON_TOP, CLOSE_BUTTON_SIZE, CLOSE_BUTTON_SIZE});
  // Flexible left and bottom margins hold the button in the top right corner when the dialog
  // changes size.
  m_closeButton->setAutoresizingMask(View::FLEXIBLE_LEFT_MARGIN | View::FLEXIBLE_BOTTOM_MARGIN);
  m_closeButton->addTarget(
      this, [this](host::ui::Control&, host::ui::Event*) { cancel(); }, host::ui::Control::TOUCH_UP_INSIDE);
  addSubview(m_closeButton);
}

void TwitterDialog::sizeToFitOrientation(bool transform) {
  // The earlier turn is taken off so that frame and centre are set on an unturned view; the new
  // turn follows at the end.
  if (transform) setTransform(host::AffineTransform());
  const host::Rect frame = host::Screen::main().applicationFrame();
  const float scale = m_context.isRunningOniPad() ? 0.8f : 1.0f;
  // Even sizes, so that centred on a whole point the dialog's edges fall on whole pixels too:
  // anywhere between two, its page and text would be drawn blurred.
  const float width = 2 * std::floor(scale * frame.width / 2);
  // At scale 0.8 a frame of 768 by 1004 gives 614 by 802, and the dialog becomes 594 by 782, or
  // 782 by 594 in landscape.
  const float height = 2 * std::floor(scale * frame.height / 2);
  m_orientation = statusBarOrientation();
  if (isLandscape(m_orientation))
    setFrame({10, 10, height - 20, width - 20});
  else
    setFrame({10, 10, width - 20, height - 20});
  // Replaces the origin of 10, 10 set above. Rounding up keeps the centre on a whole point: a
  // width of 375 gives 188, not 187.5.
  setCenter({frame.x + std::ceil(frame.width / 2), frame.y + std::ceil(frame.height / 2)});
  if (transform) setTransform(m_context.workaroundTransformForCurrentDeviceOrientation());
}

void TwitterDialog::deviceOrientationDidChange() {
  if (!shouldRotateToOrientation(statusBarOrientation())) return;
  host::ui::Animation::begin();
  host::ui::Animation::setDuration(host::Application::shared().statusBarOrientationAnimationDuration());
  sizeToFitOrientation(true);
  host::ui::Animation::commit();
}

bool TwitterDialog::shouldRotateToOrientation(int orientation) const {
  if (orientation == m_orientation) return false;
  // Values outside 1 to 4, such as 0 or 5, leave the layout as it is.
  return orientation >= 1 && orientation <= 4;
}

void TwitterDialog::cancel() {
  // The cast goes across from the page's delegate to another interface of the same object; with no
  // delegate, or one without that interface, the press does nothing.
  if (auto* callbacks = dynamic_cast<OAuthTwitterCallbacks*>(page().delegate())) callbacks->dialogDidCancel();
}
