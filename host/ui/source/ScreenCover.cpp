#include <host/Application.h>
#include <host/Device.h>
#include <host/NotificationCenter.h>
#include <host/ui/InterfaceTurn.h>
#include <host/ui/ScreenCover.h>
#include <host/ui/Window.h>

namespace host::ui {

ScreenCover::ScreenCover() {
  // The device orientation follows the status bar's, so its changes are the status bar's turns.
  NotificationCenter::defaultCenter().addObserver(this, Device::ORIENTATION_DID_CHANGE_NOTIFICATION, nullptr,
                                                  [this](const Notification&) { turn(); });
}

ScreenCover::~ScreenCover() {
  NotificationCenter::defaultCenter().removeObserver(this);
}

void ScreenCover::showIn(Window& window) {
  window.addSubview(this);
  turn();
}

void ScreenCover::turn() {
  if (!window()) return;
  placeTurned(*this, window()->bounds(), Application::shared().statusBarOrientation());
  if (m_turnHandler) m_turnHandler();
}

}  // namespace host::ui
