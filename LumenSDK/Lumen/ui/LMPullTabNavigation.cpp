// The overlay's page navigation: pages pushed and popped inside the strip, the tab's page, the
// navigation description, fetch completions and the link actions.
#include "LMPullTabViewController.h"

#include "LMFetchManager.h"
#include "LMLoginHandler.h"
#include "LMPrivateSession.h"
#include "LMRequestHeaders.h"
#include "LMScreensFetching.h"

#include <host/Application.h>
#include <host/ui/TableView.h>

namespace {

// A push of this page is turned into one of GLOBAL_LEADERBOARD_PAGE while a leaderboard id is set;
// see pushViewWithNoStackPush.
const char* const LEADERBOARD_PAGE = "leaderboard.cuid";
const char* const GLOBAL_LEADERBOARD_PAGE = "leaderboard_global.cuid";
// The query key that asks for a page as the overlay shows it. URLs built here give it the value 1,
// while links pressed in a table get the bare key appended.
const char* const IN_TABBED_VIEW = "inTabbedView";
const double PAGE_SLIDE_SECONDS = 0.4;
const double LINK_EXPAND_SECONDS = 0.4;
const double FAILED_CONTRACT_SECONDS = 0.1;
// The picker's popover points at the pressed item, narrowed by this much.
const float POPOVER_ANCHOR_NARROWING = 270;

// A description of the overlay's own kind ("x-lumen-uiview" "lumen-tab") to fetch.
LMUIDescriptionPtr overlayPage(const std::string& url) {
  return std::make_shared<LMUIDescription>(url, LMFetchManager::PRIORITY_PAGE, 0,
                                           LMAbstractServerData::OVERLAY_PAGE);
}

// Counts matches that do not overlap, since each search resumes behind the last match: "a?b?c"
// holds "?" twice. part must not be empty, or the search would never advance.
size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

}  // namespace

// --- LMMainNavControllerInterface ---------------------------------------------------------------

void LMPullTabViewController::initWithDefaultTabIdAndUrlStringLoginRequired(const std::string&,
                                                                            const std::optional<std::string>&,
                                                                            bool) {}

// On the iPad the failed page is popped without a slide, which does nothing when it is the only
// one in the history. Elsewhere a failed first page has nothing to go back to, so the strip
// contracts instead.
void LMPullTabViewController::genericTableViewControllerFailedToLoadPage(LMGenericTableViewController&) {
  if (session().isRunningOniPad())
    popViewWithAnimation(ANIMATION_NONE);
  else if (urlHistoryCount() >= 2)
    popViewWithAnimation(ANIMATION_BACK);
  else
    changeStateFrom(m_state, STATE_CONTRACTED, FAILED_CONTRACT_SECONDS, std::string(ANIM_CONTRACT));
}

void LMPullTabViewController::genericTableViewControllerLoadedPage(LMGenericTableViewController&) {}

void LMPullTabViewController::displayIncomingPushNotice(const std::string&, const std::string&,
                                                        const std::string&) {}

// Does nothing until a push has set the current description.
void LMPullTabViewController::loadUiDescription() {
  if (m_currentUIDescription) loadNavigationDescription();
}

void LMPullTabViewController::genericTableViewControllerGotBackNav() {
  popViewWithAnimation(ANIMATION_BACK);
}

// Ends the wait that a push begins when it finds a hidden banner strip and asks the page to
// prefetch its pictures. The strip is shown from the main run loop, not from inside the page's
// callback.
void LMPullTabViewController::prefetchUrlLoaded() {
  host::RunLoop::main().perform([this] { showPullTab(); }, this);
}

// A page without pictures has to end the wait too, or the banner would stay hidden.
void LMPullTabViewController::noPrefetchUrlsToLoad() {
  prefetchUrlLoaded();
}

// The overlay puts no cover over the game.
void LMPullTabViewController::blockUserInput(bool) {}

std::optional<std::string> LMPullTabViewController::tabUrlStringForTabId(const std::string&) {
  return std::nullopt;
}

// --- Opening a tab's page -------------------------------------------------------------------------

void LMPullTabViewController::doOpenUrlOnTab(const std::string& path) {
  // Raised before the hop, so that the page is known to be coming from now on.
  m_backgroundThreadRunning = true;
  // The path is captured by value because the caller's string may be gone by the time the call
  // runs.
  handBackToMainThread([this, path] { doDoOpenUrlOnTab(path); });
}

// Chooses the slide from the history as it stands when the hop arrives, not when the tab was
// pressed.
void LMPullTabViewController::doDoOpenUrlOnTab(const std::string& path) {
  // A tab press has just emptied the history: its page comes without a slide.
  const int animation = urlHistoryCount() > 0 ? ANIMATION_FORWARD : ANIMATION_NONE;
  pushViewWithNoStackPush(pageForUrl(pageUrlForPath(path), LMAbstractServerData::OVERLAY_PAGE), std::nullopt,
                          animation, false);
  // Cleared only once the push has returned, and also when the push gave up because the view is no
  // longer loaded.
  m_backgroundThreadRunning = false;
}

// --- Pushing and popping --------------------------------------------------------------------------

void LMPullTabViewController::pushViewWithNoStackPush(LMUIDescriptionPtr page,
                                                      const std::optional<std::string>& tabId, int animation,
                                                      bool noStackPush) {
  // A push that arrives after the teardown (a hop still on its way) has nowhere to go.
  if (!isViewLoaded()) return;
  // The key names the page's form model further down, so it has to follow the page when the
  // leaderboard is swapped.
  std::string key = page->_url();
  // With a leaderboard id set, the plain leaderboard gives way to the global one for that id. The
  // swap comes before the history is touched, so the history records the global page's URL and a
  // later pop returns to that board. If the URL cannot be built with its query, the bare page
  // address is used.
  if (m_leaderboardId && key == pageUrlForPath(LEADERBOARD_PAGE)) {
    const std::string base = session().serviceBaseUrl();
    key = LMRequestHeaders::urlStringUsingDomain(base, GLOBAL_LEADERBOARD_PAGE,
                                                 {{"gameConfigID", *m_leaderboardId}, {IN_TABBED_VIEW, "1"}})
              .value_or(base + GLOBAL_LEADERBOARD_PAGE);
    page = overlayPage(key);
  }
  forEachStrip([&tabId](LMSkinnedView& strip) { strip.setDepressedButton(tabId); });
  m_currentUIDescription = page;

  // Replaces the last entry instead of adding one: with A, B in the history, pushing C leaves A, C
  // here and A, B, C otherwise.
  if (noStackPush && urlHistoryCount() > 0) removeLastUrlHistoryItem();
  // The scroll offset is saved before the new entry is added, so that a later pop can restore it.
  // A backward push must not save: popViewWithAnimation has already removed the entry of the page
  // still on screen, and its offset would land on another page's entry.
  if (animation != ANIMATION_NONE && animation != ANIMATION_BACK)
    updatePreviousUrlHistoryItemWithOffset(getCurrentRowOffset());
  addUrlHistoryItemWithUrl(page->_url());
  // Counted after the new entry went in, so the first page gets no back bar and the second one
  // does.
  const bool backBar = urlHistoryCount() > 1;
  const LMFormModel formModel = addFormModelForUrlString(key);

  // A page left here belongs to a slide that has not ended. It is taken down before its successor
  // is made, as there is room for only one incoming page.
  if (m_incomingViewController) {
    m_incomingViewController->view()->removeFromSuperview();
    m_incomingViewController->willDealloc();
    m_incomingViewController = nullptr;
  }
  m_incomingViewController = host::ui::make<LMGenericTableViewController>(
      parts(), page, formModel, this, std::nullopt, std::nullopt, backBar);
  if (m_state == STATE_HIDDEN) {
    // A two-stage strip comes in now; a banner waits until its pictures are there.
    if (m_twoStageMode)
      showPullTab();
    else
      m_incomingViewController->setPrefetchImageUrls(true);
  }
  // The frame is the page's resting place. It is set first because addIncomingPageView then
  // displaces the view from it by a transform.
  host::ui::View& incoming = *m_incomingViewController->view();
  incoming.setFrame(primaryViewRectForOrientation(session().currentDeviceOrientation()));
  addIncomingPageView(incoming, animation);

  // Without a slide no animation end will come, so the page is put in place and promoted right
  // here. The transform must be set because addIncomingPageView left the page out of place.
  // Emptying the incoming pointer also keeps the end of an earlier slide from promoting anything.
  if (animation == ANIMATION_NONE) {
    incoming.setTransform(transformForAnimation(true));
    if (m_primaryViewController) dropPrimaryPage();
    m_primaryViewController = std::exchange(m_incomingViewController, nullptr);
  } else {
    // The strip's own moves keep running; only this transition's end may promote its page.
    host::ui::Animation::begin(ANIM_INCOMING_VIEW, transitionContext(++m_pageTransition));
    host::ui::Animation::setDelegate(this);
    host::ui::Animation::setDuration(PAGE_SLIDE_SECONDS);
    // Paired with the blockStopped in animationDidStop, one for each animated push.
    m_animationHold.blockBegan();
    if (animation != ANIMATION_BACK)
      incoming.setTransform(transformForAnimation(true));
    else if (host::ui::View* shown = primaryView())
      shown->setTransform(transformForAnimation(false));
    // Only one of the two pages moves: forward, the new page slides into place; back, the shown
    // page slides away and uncovers the new one, which already lies in place.
    host::ui::Animation::commit();
  }
  renewNavigationDescription(pageUrlForPath(NAVIGATION_PAGE));
}

// Forward, the new page lies out of place on top of the strip's views and slides in; back, it lies
// in place just below the page shown, which slides away.
void LMPullTabViewController::addIncomingPageView(host::ui::View& incoming, int animation) {
  // Either may be null. Without a visible strip the page only gets its transform and joins no
  // view.
  LMSkinnedView* strip = visibleStrip();
  host::ui::View* shown = primaryView();
  // Going below the shown page works only if that page is a child of this same strip. Otherwise,
  // for instance when no page is shown, the new page is simply added on top.
  if (animation == ANIMATION_BACK) {
    incoming.setTransform(transformForAnimation(true));
    if (strip && shown && shown->superview() == strip)
      strip->insertSubviewBelow(&incoming, shown);
    else if (strip)
      strip->addSubview(&incoming);
  } else {
    incoming.setTransform(transformForAnimation(false));
    if (strip) strip->addSubview(&incoming);
  }
  // The page just added could cover the overlays, so each is brought back to the front of its own
  // strip.
  if (m_portraitOverlay && m_portraitPullTabView)
    m_portraitPullTabView->bringSubviewToFront(m_portraitOverlay.get());
  if (m_landscapeOverlay && m_landscapePullTabView)
    m_landscapePullTabView->bringSubviewToFront(m_landscapeOverlay.get());
}

// Promotes the incoming page when its slide ends. If push 4 arrives while slide 3 runs, the end of
// slide 3 carries 3, no longer matches the counter and leaves the new page to its own slide. The
// hold is released in either case, because each of the two pushes took it once. Other animations'
// ends are ignored and release nothing here.
void LMPullTabViewController::animationDidStop(const std::string& name, bool, void* context) {
  if (name != ANIM_INCOMING_VIEW) return;
  // The end of a transition whose page a later push replaced promotes nothing.
  if (context == transitionContext(m_pageTransition) && m_primaryViewController && m_incomingViewController)
    promoteIncomingPage();
  m_animationHold.blockStopped();
}

// Carries the transition's number in the animation's context pointer. The result is only compared,
// never dereferenced.
void* LMPullTabViewController::transitionContext(unsigned transition) {
  return reinterpret_cast<void*>(uintptr_t(transition));
}

// Both page controllers must be set, which animationDidStop checks before calling.
void LMPullTabViewController::promoteIncomingPage() {
  // Only the page leaves: the navigation description renewed by the push stays.
  dropPrimaryPage();
  m_primaryViewController = std::exchange(m_incomingViewController, nullptr);
  m_primaryViewController->flashScrollIndicators();
}

// The strip's back button stays in its row of tabs on the first page too, where it does nothing, as
// it does when the strip opens: the row stays whole.
void LMPullTabViewController::popViewWithAnimation(int animation) {
  // With A, B in the history, B is removed, A is copied and removed, and the push adds A again,
  // leaving A alone and therefore no back bar.
  if (urlHistoryCount() < 2) return;
  removeLastUrlHistoryItem();
  // A copy, not a reference, because the entry itself is removed next while its URL and offset are
  // still needed.
  const LMViewUrlHistory previous = *lastUrlHistoryItem();
  // The push adds it again.
  removeLastUrlHistoryItem();
  pushViewWithNoStackPush(pageForUrl(previous._url(), LMAbstractServerData::OVERLAY_PAGE), std::nullopt,
                          animation, false);
  // After an animated pop the page is still the incoming one until its slide ends; after a pop
  // without animation it is already the primary one. Its saved offset is restored in both cases.
  LMGenericTableViewController* shown =
      m_incomingViewController ? m_incomingViewController.get() : m_primaryViewController.get();
  if (shown) shown->tableView()->setContentOffset(previous._rowOffset());
}

// Reads the primary page, so while a slide runs this is still the offset of the page being left.
host::Point LMPullTabViewController::getCurrentRowOffset() const {
  if (!m_primaryViewController) return {0, 0};
  return m_primaryViewController->tableView()->contentOffset();
}

// The portrait strip answers for all strips, since setBackButtonDisabled gives them the same
// state. Without a portrait strip the button counts as enabled.
bool LMPullTabViewController::isBackButtonDisabled() const {
  return m_portraitPullTabView && m_portraitPullTabView->disabledItem() == BACK_BUTTON_ID;
}

void LMPullTabViewController::setBackButtonDisabled(bool disabled, bool lazy) {
  if (lazy && disabled == isBackButtonDisabled()) return;
  forEachStrip([disabled](LMSkinnedView& strip) {
    strip.setDisabledItem(std::string(disabled ? BACK_BUTTON_ID : ""));
    strip.setNeedsDisplay();
  });
}

// --- Links and fetches ------------------------------------------------------------------------------

void LMPullTabViewController::listItemSelectedNotification(const host::Notification& notification) {
  // Notifications meant for another controller must neither expand this strip nor open a page in
  // it.
  if (!isIntendedRecipientOfNotification(notification)) return;
  if (m_state != STATE_EXPANDED)
    changeStateFrom(m_state, STATE_EXPANDED, LINK_EXPAND_SECONDS, std::string(ANIM_EXPAND_TO_EXPANDED));
  // A URL containing "https:" more than once carries another address inside it and is passed on
  // unchanged, as is a notification without a URL.
  const std::string* url = host::Value::lookup(notification.userInfo, LMTableLink::URL).string();
  // A link to a single service page asks for the page as the overlay shows it.
  if (!url || occurrences(*url, "https:") != 1) {
    LMNavControllerBase::listItemSelectedNotification(notification);
    return;
  }
  // The URL is changed in a copy, as the notification received is constant.
  host::Dictionary info = notification.userInfo;
  // "page" becomes "page?inTabbedView", and "page?a=1" becomes "page?a=1&inTabbedView".
  info[LMTableLink::URL] = *url + (occurrences(*url, "?") == 1 ? "&" : "?") + IN_TABBED_VIEW;
  LMNavControllerBase::listItemSelectedNotification(
      {notification.name, notification.sender, std::move(info)});
}

void LMPullTabViewController::fetchUpdateNotification(const host::Notification& notification) {
  // A notice that yields no URL ends here. Otherwise the flows are asked first, and the first one
  // that claims the URL ends the handling, so a flow's fetch never reaches the status switch
  // below.
  const std::optional<std::string> url =
      LMActionFlows::urlOfFetchNotice(notification, m_currentUIDescription.get());
  if (!url) return;
  // The overlay's own order of the remembered URLs.
  if (m_flows->earnVCRedirectFetched(*url) || m_flows->createSmsFetched(*url) ||
      m_flows->startChallengeFetched(*url))
    return;
  // A late notice for a page that has since been replaced is dropped, because each push changes
  // the current description.
  if (!m_currentUIDescription || *url != m_currentUIDescription->_url()) return;
  // Status 1 updates the strips from the navigation description, 0 and 3 expand the strip, and
  // other values change nothing.
  switch (notification.info("status").integerValue()) {
    case 1:
      updateNavigationDescription(*url);
      break;
    case 0:
    case 3:
      changeStateFrom(m_state, STATE_EXPANDED, LINK_EXPAND_SECONDS, std::string(ANIM_EXPAND_TO_EXPANDED));
      break;
    default:
      break;
  }
}

// Without a description to take, the strips keep what they show. Otherwise every strip is updated,
// not just the visible one, so that turning the device does not bring up old items.
void LMPullTabViewController::updateNavigationDescription(const std::string& url) {
  const std::optional<host::Dictionary> element = takeNavigationDescription(url);
  if (!element) return;
  forEachStrip([&element](LMSkinnedView& strip) {
    strip.updateWithUIElement(*element, nullptr, true);
    strip.setNeedsDisplay();
  });
}

// --- Switching navigation -----------------------------------------------------------------------------

void LMPullTabViewController::activateGlobalNavUiAsGuestWithTabIdAndUrlString(
    bool, const std::string& tabId, const std::optional<std::string>& urlString) {
  // Without a URL the shown page stays. The guest flag has no effect on the overlay.
  if (!urlString) return;
  // If the query cannot be added, the page is still opened with the URL as it was given.
  const std::string url =
      LMRequestHeaders::urlStringUsingBaseUrl(*urlString, {{IN_TABBED_VIEW, "1"}}).value_or(*urlString);
  pushViewWithNoStackPush(pageForUrl(url, LMAbstractServerData::OVERLAY_PAGE), tabId, ANIMATION_NONE, false);
}

// The requested tab is ignored: the overlay always restarts on its first tab.
void LMPullTabViewController::activateGlobalNavUiAsGuestWithTabId(bool asGuest, const std::string&) {
  restartOnFirstTab(asGuest, std::nullopt);
}

void LMPullTabViewController::activateBasicNavUiWithTab(bool) {
  // Checked before anything is cleared, since restartOnFirstTab would give up without a first tab
  // and the data would already be gone.
  if (!findFirstTabUrlAndId()) return;
  fetchManager().clearDataWithCompleteClean(true);
  // Fetching stops before the restart, so that the log-out page pushed by the restart is not
  // affected by it.
  fetchManager().stopFetching();
  loginHandler().setIsFirstUiActivationToday(true);
  restartOnFirstTab(false, std::string(LOGOUT_PAGE));
}

void LMPullTabViewController::userSignedInChange() {
  restartOnFirstTab(false, std::nullopt);
}

// Starts over with a single page: the given path, or the first tab's own "href" when there is
// none. Without a first tab nothing changes, not even the history.
void LMPullTabViewController::restartOnFirstTab(bool asGuest, const std::optional<std::string>& path) {
  const std::optional<host::Dictionary> firstTab = findFirstTabUrlAndId();
  if (!firstTab) return;
  const std::string url = serviceUrl(path.value_or(host::Value::lookup(*firstTab, "href").stringValue()));
  // Emptied before the push, so that the new page becomes the first entry and has no back bar.
  emptyUrlHistory();
  fetchManager().clearUrlFromCache(url);
  activateGlobalNavUiAsGuestWithTabIdAndUrlString(asGuest, host::Value::lookup(*firstTab, "id").stringValue(),
                                                  url);
}

// --- Pictures -------------------------------------------------------------------------------------------

void LMPullTabViewController::initiateImagePickerWithType(unsigned sourceType, const std::string& urlString,
                                                          const host::Rect& rect, host::ui::View* view) {
  // Kept until a picture has been chosen; doImagePickerWithImage posts to it.
  m_pendingUrlString = urlString;
  m_pendingImagePickerType = sourceType;
  if (session().isRunningOniPad()) {
    m_imagePickerPopover =
        host::ui::make<host::ui::PopoverController>(LMActionFlows::makePopoverImagePicker(sourceType, *this));
    m_imagePickerPopover->setDelegate(this);
    // Only the width shrinks, so the left edge stays and the popover moves closer to it: an item
    // 320 wide leaves an anchor 50 wide.
    const host::Rect anchor{rect.x, rect.y, rect.width - POPOVER_ANCHOR_NARROWING, rect.height};
    m_imagePickerPopover->presentPopoverFromRect(anchor, view, host::ui::POPOVER_ARROW_LEFT, true);
    return;
  }
  m_flows->openImagePickerUnderlay(sourceType, *this);
}

void LMPullTabViewController::imagePickerControllerDidFinishPickingMediaWithInfo(
    host::ui::ImagePickerController&, const host::ui::ImagePickerInfo& info) {
  // Without an image nothing is posted, yet on a phone the underlay below still closes.
  if (const host::ui::Ref<host::ui::Image> image = LMActionFlows::pickedImage(info))
    doImagePickerWithImage(*image);
  if (!session().isRunningOniPad()) m_flows->closeImagePickerUnderlay([this] { clearUnderlayTimerMethod(); });
}

// On a phone the table's selection is cleared only after the underlay has gone, through
// clearUnderlayTimerMethod; on the iPad it is cleared at once.
void LMPullTabViewController::imagePickerControllerDidCancel(host::ui::ImagePickerController&) {
  if (!session().isRunningOniPad()) {
    m_flows->closeImagePickerUnderlay([this] { clearUnderlayTimerMethod(); });
    return;
  }
  // The row that asked for the picker lets go, as the underlay's end lets it go on a phone.
  closeImagePicker();
  clearTopTableSelection();
}

// Without a JPEG nothing is posted and the picker stays as it is.
void LMPullTabViewController::doImagePickerWithImage(host::ui::Image& image) {
  LMUIDescriptionPtr post = m_flows->uploadPicture(image, m_pendingUrlString.value_or(""));
  if (!post) return;
  // Only the iPad has a popover to close here. On a phone the underlay is closed by the picker's
  // callback after this method returns.
  if (session().isRunningOniPad()) closeImagePicker();
  m_flows->showInPlace(std::move(post));
}

// The underlay has gone.
void LMPullTabViewController::clearUnderlayTimerMethod() {
  clearTopTableSelection();
  const int orientation = session().currentDeviceOrientation();
  // In landscape the status bar is set back to the device's orientation after the picker; in
  // portrait it is left alone.
  if (isLandscape(orientation))
    host::Application::shared().setStatusBarOrientation(host::InterfaceOrientation(orientation));
}

void LMPullTabViewController::closeImagePicker() {
  if (!m_imagePickerPopover) return;
  // The member is emptied before the dismissal, so a dismissal callback finds no match and a
  // second call returns early. The local reference keeps the popover alive during the call.
  host::ui::Ref<host::ui::PopoverController> popover = std::exchange(m_imagePickerPopover, nullptr);
  popover->dismissPopoverAnimated(true);
}

// A touch outside may close the picker's popover, which counts as giving up the choice.
bool LMPullTabViewController::popoverControllerShouldDismissPopover(host::ui::PopoverController&) {
  return true;
}

// Lets go of the popover when it was dismissed without closeImagePicker. Any other popover is
// ignored.
void LMPullTabViewController::popoverControllerDidDismissPopover(host::ui::PopoverController& popover) {
  if (&popover == m_imagePickerPopover.get()) m_imagePickerPopover = nullptr;
}

// --- Social pages
// --------------------------------------------------------------------------------------------

int32_t LMPullTabViewController::twitterPageViewType() const {
  // Twitter pages are requested as the overlay's own kind of page, like the other pages pushed
  // here.
  return LMAbstractServerData::OVERLAY_PAGE;
}
