#ifndef LMSCREENS_H
#define LMSCREENS_H

#include "LMModalPopupController.h"
#include "LMModalViewController.h"
#include "LMNavControllerBase.h"
#include "LMScreenParts.h"
#include "LMSessionLinks.h"
#include "LMWorkaroundController.h"

#include <host/ui/ViewController.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>

// The client's screens as the session opens and closes them: the root navigation controller on
// the top window, the session's own dialogs (challenge results, splash) and its queue of popups,
// and the rotation notices for the open screens. The top window never turns: the root
// controller, the dialogs and the popups turn themselves with the session's workaround transform.
// One object of the client, installed in the session; it hands the client's parts to every
// controller it makes. Main thread only.
class LMScreens : public LMScreensLink, public LMModalViewDelegate, public LMModalPopupObserver {
 public:
  // What the session's dialog is, which decides what its buttons do.
  enum DialogState {
    NO_DIALOG = 0,
    SPLASH_DIALOG = 1,
    FULL_SCREEN_SPLASH_DIALOG = 2,
    CHALLENGE_RESULTS_DIALOG = 3,
    CHALLENGE_RESULTS_OFFLINE_DIALOG = 4,
  };
  // The root controller for a tab, a page URL and whether the page needs the player logged in;
  // null when the device has none.
  using RootMaker = std::function<host::ui::Ref<LMNavControllerBase>(
      const std::optional<std::string>& tabId, const std::optional<std::string>& urlString,
      bool loginRequired)>;

  // Whatever is still up goes without telling anybody.
  ~LMScreens() override;

  // Makes these screens the session's (before the session is made).
  void installInSession();
  // The maker of root controllers: the phone's or the tablet's navigation controller, by the
  // device, unless replaced (tests); none restores that.
  void setRootMaker(RootMaker maker) { m_rootMaker = std::move(maker); }

  // LMScreensLink
  bool isOpen() const override { return bool(m_rootViewController); }
  void open(const std::optional<std::string>& tabId, const std::optional<std::string>& urlString,
            bool loginRequired) override;
  void close(std::function<void()> closed) override;
  void showChallengeResultsDialog() override;
  void showSplashDialog(bool fullScreen) override;
  void presentPopupNotification(const std::string& title, const std::string& body) override;
  bool isPopupActive() const override { return m_popupIsActive; }
  host::ui::ViewController* rootViewController() const override { return m_rootViewController.get(); }
  void displayIncomingPushNotice(const std::string& alert, const std::string& urlString,
                                 const std::string& tabId) override;
  void willRotateToInterfaceOrientation(int orientation, double duration) override;
  void didRotateFromInterfaceOrientation(int orientation) override;

  // The session's dialog answered.
  void modalViewControllerButtonPressedWithId(LMModalViewController& dialog,
                                              const std::string& buttonId) override;
  // The popup up has gone: the next queued one shows.
  void modalPopupFinished(LMModalPopupController& popup) override;
  // Shows a popup now, whatever is up.
  void doPresentPopupNotification(const std::string& title, const std::string& body);

  DialogState dialogState() const { return m_dialogState; }
  LMModalViewController* modalViewController() const { return m_modalViewController.get(); }
  size_t queuedPopups() const { return m_popupInfoQueue.size(); }

 private:
  struct PopupInfo {
    std::string title;
    std::string body;
  };

  friend class LumenClient;
  explicit LMScreens(LMScreenParts& parts) : m_parts(parts) {}

  LMScreenParts& m_parts;
  RootMaker m_rootMaker;
  host::ui::Ref<LMNavControllerBase> m_rootViewController;
  host::ui::Ref<LMModalViewController> m_modalViewController;
  DialogState m_dialogState = NO_DIALOG;
  host::ui::Ref<LMModalPopupController> m_popup;      // the popup up, held so that it can be told we went
  host::ui::Ref<LMWorkaroundController> m_popupHost;  // likewise, the host of a popup in a view of its own
  bool m_popupIsActive = false;
  bool m_closing = false;  // the tablet's bar is sliding out
  std::deque<PopupInfo> m_popupInfoQueue;

  LMPrivateSession& session() { return m_parts.session(); }
  host::ui::Ref<LMNavControllerBase> makeRootController(const std::optional<std::string>& tabId,
                                                        const std::optional<std::string>& urlString,
                                                        bool loginRequired);
  void openRootController(const std::optional<std::string>& tabId,
                          const std::optional<std::string>& urlString, bool loginRequired);
  void showPageOnOpenScreens(const std::optional<std::string>& tabId,
                             const std::optional<std::string>& urlString);
  void showSessionDialog(DialogState state, std::shared_ptr<LMUIDescription> description, bool fullScreen);
  void removeSessionDialog();
  void cleanFetchCachesOnFirstOnlineOpening();
  // Takes the root controller and the dialog away, then calls closed.
  void closeSecondStage(const std::function<void()>& closed);
};

#endif
