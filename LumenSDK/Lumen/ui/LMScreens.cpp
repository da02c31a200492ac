/*
 * Opens, feeds and closes the client's screens on behalf of the session. open() either builds a
 * root controller and puts it on the top window or, when one is there, pushes a page onto it;
 * close() undoes this in one stage on the phone and two on the tablet. The session's dialogs share
 * one slot, and the state stored with a dialog later decides what its buttons do. Popups asked for
 * while one is active wait in a queue, which modalPopupFinished empties one by one.
 */
#include "LMScreens.h"

#include "LMGlobalNavController.h"
#include "LMPadTabController.h"
#include "LMPrivateSession.h"
#include "LMSessionLog.h"
#include "LMSessionTwitter.h"
#include "LMTheming.h"
#include "LMWorkaroundController.h"
#include "LumenSessionDelegate.h"

#include <host/PercentEncoding.h>
#include <host/Reachability.h>
#include <host/ui/BackKey.h>
#include <host/ui/Window.h>

#include <memory>

namespace {

const char* const OK_BUTTON = "okbutton";
// A page shown on the open screens is fetched at this priority when it is not cached.
const int32_t PAGE_PRIORITY = 10;
const char* const FIRST_BUTTON = "button1";

// As the platform's URL parser takes it: something, and only characters a URL may hold.
bool formsUrl(const std::string& text) {
  // Text is accepted when encoding leaves it unchanged: "a b" would become "a%20b" and is refused.
  // Empty text would also come out unchanged, so it needs its own test.
  return !text.empty() && host::percentEncode(text) == text;
}

// Does nothing while no theme manager is linked.
void makeSessionThemeCurrent(LMPrivateSession& session, const LMSessionLinks& links) {
  if (LMThemeManagerLink* themes = links.themeManager) themes->setCurrentTheme(session.currentTheme());
}

}  // namespace

void LMScreens::installInSession() {
  m_parts.sessionLinks().screens = this;
}

LMScreens::~LMScreens() {
  // The handler taken in openRootController captures this, so it is given back before anything is
  // torn down.
  host::ui::BackKey::release(this);
  // A popup up, or its host, would outlive the parts it reads; it goes with the screens.
  if (m_popup) m_popup->abandon();
  // A popup lives either in m_popup or in a host of its own, so both are told.
  if (m_popupHost) m_popupHost->abandon();
  removeSessionDialog();
  if (m_rootViewController) m_rootViewController->view()->removeFromSuperview();
}

// --- Opening and closing -------------------------------------------------------------------------

void LMScreens::open(const std::optional<std::string>& tabId, const std::optional<std::string>& urlString,
                     bool loginRequired) {
  // Comes first, so that showPageOnOpenScreens does not pick up a cached page that this cleaning
  // would have dropped.
  cleanFetchCachesOnFirstOnlineOpening();
  if (isOpen())
    showPageOnOpenScreens(tabId, urlString);
  else
    openRootController(tabId, urlString, loginRequired);
}

// Outdated cache entries go at the first opening with a connection.
void LMScreens::cleanFetchCachesOnFirstOnlineOpening() {
  LMPrivateSession& lumen = session();
  LMFetchManagerLink* fetchManager = m_parts.sessionLinks().fetchManager;
  // The session's flag stays set on this return, so an opening without a connection or a fetch
  // manager leaves the cleaning to a later one.
  if (!fetchManager || !lumen.shouldClearFetchManagerOnStartup() || lumen.reachabilityStatus() == 0) return;
  fetchManager->clearDataWithCompleteClean(false);
  lumen.setShouldClearFetchManagerOnStartup(false);
}

// The tablet's or the phone's navigation controller, unless another maker is set.
host::ui::Ref<LMNavControllerBase> LMScreens::makeRootController(const std::optional<std::string>& tabId,
                                                                 const std::optional<std::string>& urlString,
                                                                 bool loginRequired) {
  // A maker that is set decides alone, whatever the device, and may return null;
  // openRootController handles that.
  if (m_rootMaker) return m_rootMaker(tabId, urlString, loginRequired);
  if (session().isRunningOniPad()) {
    auto pad = host::ui::make<LMPadTabController>(m_parts);
    pad->initWithDefaultTabIdUrlStringTabPosition(tabId, urlString, LMPadTabController::POSITION_SHOWN,
                                                  loginRequired);
    return pad;
  }
  auto root = host::ui::make<LMGlobalNavController>(m_parts);
  // The phone's controller takes a plain string, so a missing tab id reaches it as empty text,
  // while the tablet's gets the optional itself.
  root->initWithDefaultTabIdAndUrlStringLoginRequired(tabId.value_or(std::string()), urlString,
                                                      loginRequired);
  return root;
}

void LMScreens::openRootController(const std::optional<std::string>& tabId,
                                   const std::optional<std::string>& urlString, bool loginRequired) {
  LMPrivateSession& lumen = session();
  host::ui::Window* window = host::ui::Window::main();
  // Without a window no controller is made at all. Either way of failing leaves the member null,
  // so isOpen() is already false when the session is told below.
  m_rootViewController = window ? makeRootController(tabId, urlString, loginRequired) : nullptr;
  if (!m_rootViewController) {
    // Nothing to show here: the host hears at once that the screens are closed again.
    LMSessionLog::error("Unable to show Lumen UI - %s",
                        window ? "this device has no screens" : "there is no top window");
    lumen.deactivateLumenUI();
    return;
  }
  // A root controller that is no LMTwitterDelegate gives null here, which also replaces a delegate
  // set for an earlier root.
  m_parts.sessionTwitter().setTwitterDelegate(dynamic_cast<LMTwitterDelegate*>(m_rootViewController.get()));
  lumen.startPostQueues();
  window->addSubview(m_rootViewController->view());
  window->makeKeyAndVisible();
  // The member is looked up at each press, so the handler answers false when there is no root
  // controller or when goBack() had nothing to do.
  host::ui::BackKey::take(this, [this] { return m_rootViewController && m_rootViewController->goBack(); });
}

// The given page, or the tab's own; a text that forms no URL shows nothing.
void LMScreens::showPageOnOpenScreens(const std::optional<std::string>& tabId,
                                      const std::optional<std::string>& urlString) {
  // A given URL wins over the tab's own. With neither, or with a tab that has no URL, the method
  // returns without touching the screens. It relies on open() having checked that a root
  // controller exists.
  std::optional<std::string> page = urlString;
  if (!page && tabId) page = m_rootViewController->tabUrlStringForTabId(*tabId);
  if (!page || !formsUrl(*page)) return;
  // Stays null when there is no fetch manager, when the page is not cached, or when the cached
  // data is of another type; a new description for the URL is then made instead.
  LMUIDescriptionPtr description;
  if (LMFetchManagerLink* fetchManager = m_parts.sessionLinks().fetchManager)
    description = std::dynamic_pointer_cast<LMUIDescription>(fetchManager->serverDataForURL(*page));
  if (!description) description = std::make_shared<LMUIDescription>(*page, PAGE_PRIORITY, 0);
  m_rootViewController->pushView(description, tabId, 0);
}

// The tablet's bar slides out first; a second close meanwhile changes nothing.
void LMScreens::close(std::function<void()> closed) {
  // The callback of a close made during the slide is dropped uncalled; only the first caller hears
  // the end.
  if (m_closing) return;
  if (auto* pad = dynamic_cast<LMPadTabController*>(m_rootViewController.get())) {
    // Set before the animation starts: closeSecondStage clears it, and if the bar told us at once,
    // setting it afterwards would block every later close.
    m_closing = true;
    pad->animatePadBarOutOfViewAndTell([this, closed = std::move(closed)] { closeSecondStage(closed); });
    return;
  }
  // Also taken when no root controller is up, so closed is still called then.
  closeSecondStage(closed);
}

void LMScreens::closeSecondStage(const std::function<void()>& closed) {
  // Given back first, so that a back press cannot reach a root controller that is being taken
  // away.
  host::ui::BackKey::release(this);
  m_closing = false;
  if (m_rootViewController) {
    m_rootViewController->view()->removeFromSuperview();
    // The root controller may be the caller: it goes at the end of the turn.
    m_rootViewController->autorelease();
    // From here isOpen() is false, so closed, called last, finds the screens shut and may open
    // them again.
    m_rootViewController = nullptr;
  }
  removeSessionDialog();
  closed();
}

// --- The session's dialogs -----------------------------------------------------------------------

void LMScreens::showChallengeResultsDialog() {
  // A status of 0 means no connection. The offline dialog has a single button and its own state,
  // so its answer never leads to the results page.
  if (session().reachabilityStatus() != 0)
    showSessionDialog(CHALLENGE_RESULTS_DIALOG,
                      LMTheming::uiDescriptionForTwoButtonDialog(
                          "Challenge Results",
                          "You have completed a challenge. Would you like to view the results?", "Yes", "No"),
                      false);
  else
    showSessionDialog(
        CHALLENGE_RESULTS_OFFLINE_DIALOG,
        LMTheming::uiDescriptionForOneButtonDialog(
            "Challenge Results",
            "Thank you for completing the challenge. Please start this game again when you have an "
            "Internet connection in order to post your results.",
            "OK"),
        false);
}

void LMScreens::showSplashDialog(bool fullScreen) {
  if (!fullScreen) {
    showSessionDialog(SPLASH_DIALOG, LMTheming::uiDescriptionForSplashDialog(), false);
    return;
  }
  // Read once, when the splash is made: the two landscape values choose the landscape layout and
  // all other orientations the upright one.
  const int orientation = session().currentDeviceOrientation();
  const bool landscape =
      orientation == host::INTERFACE_LANDSCAPE_RIGHT || orientation == host::INTERFACE_LANDSCAPE_LEFT;
  showSessionDialog(FULL_SCREEN_SPLASH_DIALOG,
                    LMTheming::uiDescriptionForFullScreenSplash(landscape, session().isRunningOniPad()),
                    true);
}

// One dialog at a time: a new one replaces the one up.
void LMScreens::showSessionDialog(DialogState state, std::shared_ptr<LMUIDescription> description,
                                  bool fullScreen) {
  // The replaced dialog goes silently: its delegate is cleared, so none of its button actions run.
  // The state is then stored for the new one, even if create() returns null and nothing shows.
  removeSessionDialog();
  m_dialogState = state;
  m_modalViewController = LMModalViewController::create(m_parts, std::move(description),
                                                        host::ui::Window::main(), true, fullScreen, false);
  if (m_modalViewController) m_modalViewController->setDelegate(this);
}

void LMScreens::removeSessionDialog() {
  if (!m_modalViewController) return;
  // Cut off before the view goes, so that a dialog kept alive elsewhere cannot report a button to
  // us any more.
  m_modalViewController->setDelegate(nullptr);
  m_modalViewController->view()->removeFromSuperview();
  m_modalViewController = nullptr;
}

void LMScreens::modalViewControllerButtonPressedWithId(LMModalViewController&, const std::string& buttonId) {
  // Taken down before the action, because an action may show another dialog or open the screens,
  // and removing afterwards would hit the new one. The removal leaves m_dialogState alone, so the
  // switch still knows which dialog was answered.
  removeSessionDialog();
  LMPrivateSession& lumen = session();
  switch (m_dialogState) {
    // Other buttons merely close this splash. The full-screen one below tells the delegate either
    // way, with true only for the OK button.
    case SPLASH_DIALOG:
      if (buttonId == OK_BUTTON) lumen.activateMainUIOnTabId(std::string("profiletab"));
      break;
    case FULL_SCREEN_SPLASH_DIALOG:
      if (LumenSessionDelegate* delegate = lumen.delegate())
        delegate->splashScreenFinishedWithActivateLumen(buttonId == OK_BUTTON);
      break;
    case CHALLENGE_RESULTS_DIALOG:
      if (buttonId == FIRST_BUTTON) {
        // Leaves the switch here, so the delegate is not told that the UI is deactivated, as it is
        // after a refusal.
        lumen.postChallengeResult(lumen.pendingResult(), true);
        break;
      }
      // A "No" is handled like the offline dialog: the result is posted with false and the
      // delegate hears that the UI is down.
      [[fallthrough]];
    case CHALLENGE_RESULTS_OFFLINE_DIALOG:
      lumen.postChallengeResult(lumen.pendingResult(), false);
      if (LumenSessionDelegate* delegate = lumen.delegate()) delegate->lumenUiDeactivated();
      break;
    case NO_DIALOG:
      break;
  }
}

// --- Popups --------------------------------------------------------------------------------------

void LMScreens::presentPopupNotification(const std::string& title, const std::string& body) {
  // With A showing, calls for B and C only queue them. When A finishes B shows and C is left
  // waiting, and the flag turns false only after C has gone.
  if (m_popupIsActive) {
    m_popupInfoQueue.push_back({title, body});
    return;
  }
  m_popupIsActive = true;
  doPresentPopupNotification(title, body);
}

void LMScreens::doPresentPopupNotification(const std::string& title, const std::string& body) {
  // Done for each popup, not just the first, since the session's theme may have changed while this
  // one waited.
  makeSessionThemeCurrent(session(), m_parts.sessionLinks());
  std::shared_ptr<LMUIDescription> description = LMTheming::uiDescriptionForPopup(title, body);
  LMPrivateSession& lumen = session();
  // The workaround applies to phones only; a tablet gets the plain popup even with the setting on.
  if (lumen.workaroundSettings().isSet(LMWorkaroundSettings::POPUPS_IN_OWN_VIEW) && !lumen.isRunningOniPad())
    m_popupHost =
        LMWorkaroundController::start(m_parts, host::ui::Window::main(), std::move(description), true, this);
  else
    m_popup =
        LMModalPopupController::create(m_parts, std::move(description), host::ui::Window::main(), true, this);
}

void LMScreens::modalPopupFinished(LMModalPopupController& popup) {
  // A popup shown through m_popupHost was never stored in m_popup, so the comparison fails for it
  // and only the host is let go.
  if (&popup == m_popup.get()) m_popup = nullptr;
  m_popupHost = nullptr;
  if (m_popupInfoQueue.empty()) {
    m_popupIsActive = false;
    return;
  }
  // Copied, because pop_front destroys the queued entry. m_popupIsActive stays true across the
  // change, so a popup requested meanwhile still joins the queue.
  const PopupInfo next = m_popupInfoQueue.front();
  m_popupInfoQueue.pop_front();
  doPresentPopupNotification(next.title, next.body);
}

// --- While the screens are open ------------------------------------------------------------------

void LMScreens::displayIncomingPushNotice(const std::string& alert, const std::string& urlString,
                                          const std::string& tabId) {
  // With the screens closed the notice is dropped, not kept for the next opening.
  if (m_rootViewController) m_rootViewController->displayIncomingPushNotice(alert, urlString, tabId);
}

void LMScreens::willRotateToInterfaceOrientation(int orientation, double duration) {
  if (m_rootViewController)
    m_rootViewController->willRotateToInterfaceOrientation(host::InterfaceOrientation(orientation), duration);
}

void LMScreens::didRotateFromInterfaceOrientation(int orientation) {
  if (m_rootViewController)
    m_rootViewController->didRotateFromInterfaceOrientation(host::InterfaceOrientation(orientation));
}
