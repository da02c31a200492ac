#ifndef TWITTERDIALOG_H
#define TWITTERDIALOG_H

#include "TwitterContext.h"

#include <host/ui/Button.h>
#include <host/ui/WebViewHost.h>

#include <string>

// The web view of the Twitter sign-in, with a close button in its top right corner: sized to the
// screen (smaller on a tablet) and turned with the device as the client turns its views. Its close
// button tells the page's delegate (when that is an OAuthTwitterCallbacks) that the user cancelled.
class TwitterDialog : public host::ui::WebViewHost {
 public:
  static const char* const CLOSE_IMAGE_PATH;  // "images/twitter/close.png", from the theme

  // Lays itself out for the context's device, becomes delegate's page view (not owned) and loads
  // url. The context outlives the dialog.
  TwitterDialog(const std::string& url, host::WebViewDelegate* delegate, TwitterContext& context);
  ~TwitterDialog() override;

  void attachCloseButton();
  // Sizes the dialog for the status bar's orientation, centred on the application frame; with
  // transform it is also turned as the client turns its views.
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
  TwitterContext& m_context;
  int m_orientation = 0;
  host::ui::Ref<host::ui::Button> m_closeButton;
};

#endif
