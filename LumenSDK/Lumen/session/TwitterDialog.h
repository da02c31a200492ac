#ifndef TWITTERDIALOG_H
#define TWITTERDIALOG_H

#include <host/ui/Button.h>
#include <host/ui/WebViewHost.h>

#include <string>

class LMPrivateSession;

// The web view of the Twitter sign-in, with a close button in its top right corner: sized to the
// screen (smaller on a tablet) and turned with the device as the session turns its views. Its close
// button tells the page's delegate (when that is an OAuthTwitterCallbacks) that the user cancelled.
class TwitterDialog : public host::ui::WebViewHost {
 public:
  static const char* const CLOSE_IMAGE_PATH;  // "images/twitter/close.png", from the theme

  // Lays itself out for session's device, becomes delegate's page view (not owned) and loads url.
  // The session outlives the dialog.
  TwitterDialog(const std::string& url, host::WebViewDelegate* delegate, LMPrivateSession& session);
  ~TwitterDialog() override;

  void attachCloseButton();
  // Sizes the dialog for the status bar's orientation, centred on the application frame; with
  // transform it is also turned as the session turns its views.
  void sizeToFitOrientation(bool transform);
  // When the status bar turned to an orientation the dialog can take, lays it out again in the
  // status bar's rotation time.
  void deviceOrientationDidChange();
  bool shouldRotateToOrientation(int orientation) const;
  // The close button's action.
  void cancel();

  int orientation() const { return m_orientation; }
  host::ui::Button* closeButton() const { return m_closeButton.get(); }

 private:
  LMPrivateSession& m_session;
  int m_orientation = 0;
  host::ui::Ref<host::ui::Button> m_closeButton;
};

#endif
