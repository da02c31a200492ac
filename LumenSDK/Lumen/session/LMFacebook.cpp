/*
 * Sets the platform's Facebook client up with the hosts from the settings, raises an open dialog
 * when popovers are recreated, and logs out in a fixed order.
 */
#include "LMFacebook.h"

#include "LMClientSettings.h"
#include "TwitterDialogController.h"

#include <host/NotificationCenter.h>

namespace {

host::FacebookHosts settingsHosts(const LMClientSettings& settings) {
  return {settings.facebookWebHost(), settings.facebookApiHost()};
}

}  // namespace

LMFacebook::LMFacebook(const LMClientSettings& settings) : host::Facebook(settingsHosts(settings)) {
  host::NotificationCenter::defaultCenter().addObserver(
      this, TwitterDialogController::POPOVERS_RECREATED_NOTIFICATION, nullptr,
      [this](const host::Notification&) {
        if (host::FacebookDialog* dialog = openDialog()) dialog->bringToFront();
      });
}

LMFacebook::~LMFacebook() {
  // The observer's lambda captures this, so it may not outlive the object.
  host::NotificationCenter::defaultCenter().removeObserver(this);
}

void LMFacebook::logout(host::FacebookSessionDelegate* delegate, bool onClientOnly) {
  setSessionDelegate(delegate);
  // Goes out before the token is forgotten below.
  if (!onClientOnly) requestWithMethodName("auth.expireSession", {}, "GET", nullptr);
  forgetAccessToken();
  host::HttpClient::shared().deleteCookies(hosts().web);
  // Returns once no page can send them any more, so the delegate's reload goes out without them.
  host::WebView::deleteCookies(hosts().web);
  // Told last, so the delegate finds token and cookies already gone.
  if (delegate) delegate->fbDidLogout();
}
