/*
 * Drives a stack of table pages beside a skinned tab bar, with one bar built for each orientation.
 * loadView picks basic or global bars, chooses a first URL and pushes its page; tab presses,
 * confirmed notices and back steps end in pushes too. A push records the URL in the history and
 * builds an incoming page, which becomes primary at once or, after a slide, in animationDidStop.
 * m_uiHasBeenActivated tells global mode from basic mode and so decides what Back does on the last
 * page. Skins must be loaded before tab ids are looked up in them.
 */
#include "LMGlobalNavController.h"

#include "LMDataStore.h"
#include "LMFetchManager.h"
#include "LMLoginHandler.h"
#include "LMModalViewController.h"
#include "LMPrivateSession.h"
#include "LMScreensFetching.h"
#include "LMSessionFacebook.h"
#include "LMSessionTwitter.h"
#include "LMTheming.h"

#include <host/Application.h>
#include <host/RunLoop.h>
#include <host/ui/ScrollView.h>
#include <host/ui/TableView.h>
#include <host/ui/Window.h>

#include <thread>

// Names the slide in pushViewWithNoStackPush and is tested in animationDidStop, so stops of other
// animations are ignored.
const char* const LMGlobalNavController::INCOMING_VIEW_ANIMATION = "incomingview";

namespace {

const char* const GLOBAL_PORTRAIT_SKIN = "globalnav_portrait";
const char* const GLOBAL_LANDSCAPE_SKIN = "globalnav_landscape";
const char* const BASIC_PORTRAIT_SKIN = "basicnav_portrait";
const char* const BASIC_LANDSCAPE_SKIN = "basicnav_landscape";
// These two tabs stand in when a wanted tab is not in the current skin; see tabShownPressedFor.
const char* const PROFILE_TAB_ID = "profiletab";
const char* const SPLASH_TAB_ID = "splashtab";
const char* const NOTICE_TITLE = "Incoming Notification";
const char* const NOTICE_CONFIRM = "OK";
const char* const NOTICE_CANCEL = "Cancel";
const char* const NOTICE_CONFIRM_BUTTON = "button1";

}  // namespace

LMGlobalNavController::LMGlobalNavController(LMScreenParts& parts) : LMNavControllerBase(parts) {}

void LMGlobalNavController::initWithDefaultTabIdAndUrlStringLoginRequired(
    const std::string& tabId, const std::optional<std::string>& urlString, bool loginRequired) {
  // Has to be set before the view loads: the new bars show this tab as pressed, and the first page
  // falls back to its URL.
  m_defaultTabId = tabId;
  setLaunchUrl(urlString, loginRequired);
  dataStore().logUsageDataForTabActivated(tabId);
  parts().sessionTwitter().setTwitterDelegate(this);
  parts().sessionFacebook().setFacebookDelegate(this);
}

// Queued calls and observers hold a bare this, so both are cancelled before the members go. The
// pages are told through willDealloc while their controllers still exist.
LMGlobalNavController::~LMGlobalNavController() {
  host::RunLoop::main().cancelPerforms(this);
  dropNoticeDialog();
  stopObserving();
  if (m_primaryViewController) m_primaryViewController->willDealloc();
  if (m_incomingViewController) m_incomingViewController->willDealloc();
  if (isViewLoaded()) view()->removeFromSuperview();
}

// --- Geometry -------------------------------------------------------------------------------------

bool LMGlobalNavController::sessionIsLandscape() const {
  return isLandscape(session().currentDeviceOrientation());
}

// In landscape the bar stands at the left edge, so the page starts BAR_DEPTH to the right. In
// portrait the bar lies below the page, which starts at 0.
host::Point LMGlobalNavController::pageHome(bool landscape) {
  return {landscape ? BAR_DEPTH : 0, 0};
}

// The resting frame of the primary page. An open keyboard shortens the height and leaves the
// origin and width alone.
host::Rect LMGlobalNavController::pageFrame(bool landscape) const {
  const host::Point home = pageHome(landscape);
  float height = PAGE_SIDE;
  if (m_keyboardIsOut) height = landscape ? KEYBOARD_PAGE_HEIGHT_LANDSCAPE : KEYBOARD_PAGE_HEIGHT_PORTRAIT;
  return {home.x, home.y, PAGE_SIDE, height};
}

// Start frame of the incoming page. A back step starts it at rest, because there the old page is
// the one that moves. From the left in landscape, x is BAR_DEPTH - PAGE_SIDE, so the page's right
// edge touches the bar's right edge and it slides out from under the bar. Animations without a
// case of their own start just past the right edge of the screen.
host::Rect LMGlobalNavController::rectForBeforeAnimation(int animation) {
  const bool landscape = sessionIsLandscape();
  const host::Point home = pageHome(landscape);
  const float width = landscape ? SCREEN_LONG_SIDE : SCREEN_SHORT_SIDE;
  switch (animation) {
    case ANIMATION_NONE:
    case ANIMATION_BACK:
      return {home.x, home.y, PAGE_SIDE, PAGE_SIDE};
    case ANIMATION_FROM_BELOW:
      return {home.x, PAGE_SIDE, PAGE_SIDE, PAGE_SIDE};
    case ANIMATION_FROM_LEFT:
      return {home.x - PAGE_SIDE, 0, PAGE_SIDE, PAGE_SIDE};
    default:
      return {width, 0, PAGE_SIDE, PAGE_SIDE};
  }
}

// For ANIMATION_BACK this is where the leaving page ends up, past the right edge. For the others
// it is where the incoming page comes to rest.
host::Rect LMGlobalNavController::rectForAfterAnimation(int animation) {
  const bool landscape = sessionIsLandscape();
  if (animation == ANIMATION_BACK)
    return {landscape ? SCREEN_LONG_SIDE : SCREEN_SHORT_SIDE, 0, PAGE_SIDE, PAGE_SIDE};
  const host::Point home = pageHome(landscape);
  return {home.x, home.y, PAGE_SIDE, PAGE_SIDE};
}

// --- The view --------------------------------------------------------------------------------------

void LMGlobalNavController::loadView() {
  // Observers are added again below, so those from an earlier load go first; otherwise one notice
  // would be handled twice.
  stopObserving();
  LMNavControllerBase::loadView();
  const bool landscape = sessionIsLandscape();

  auto root = host::ui::make<host::ui::View>();
  root->setTransform(session().workaroundTransformForCurrentDeviceOrientation());
  const host::Rect bounds = landscape ? host::Rect{0, 0, SCREEN_LONG_SIDE, SCREEN_SHORT_SIDE}
                                      : host::Rect{0, 0, SCREEN_SHORT_SIDE, SCREEN_LONG_SIDE};
  root->setBounds(bounds);
  // Bounds are in the root's own turned coordinates, while the frame is in its parent's. With a
  // quarter turn, a long side L and a short side S, this centre puts the frame origin at ((L-S)/2,
  // -(L-S)/2), and moveFrameOriginToZero takes that shift out.
  root->setCenter({bounds.width / 2, bounds.height / 2});
  moveFrameOriginToZero(*root);
  root->setAutoresizingMask(host::ui::View::FLEXIBLE_WIDTH | host::ui::View::FLEXIBLE_HEIGHT);
  root->setBackgroundColor(host::ui::Color::black());
  root->setBackgroundColor(theming().getMasterConfigTableBackgroundColour());
  setView(root);

  // No navigation description yet: every notice of the fetch manager is heard.
  observeFetchesOf("");
  host::NotificationCenter& center = host::NotificationCenter::defaultCenter();
  center.addObserver(this, LMSkinnedView::KEYBOARD_WILL_APPEAR_NOTIFICATION, nullptr,
                     [this](const host::Notification& notice) { keyboardWillAppearNotification(notice); });
  center.addObserver(this, LMSkinnedView::KEYBOARD_WILL_DISAPPEAR_NOTIFICATION, nullptr,
                     [this](const host::Notification& notice) { keyboardWillDisappearNotification(notice); });

  LMLoginHandler& login = loginHandler();
  // Basic mode needs both the day's first activation and a non-zero reachability status. Without a
  // connection the global bars come up even on the first activation, and the first-activation flag
  // stays as it was.
  const bool basic = login.isFirstUiActivationToday() && session().reachabilityStatus() != 0;
  if (basic) {
    login.setIsFirstUiActivationToday(false);
    useBasicNavBars();
  } else {
    // Raised before the first push below, which reads it to decide whether Back is disabled on a
    // lone page.
    m_uiHasBeenActivated = true;
    useGlobalNavBars();
    fetchManager().attemptToPrefetchTabs();
  }
  showBarFor(landscape);

  std::optional<std::string> firstUrl;
  if (basic) {
    firstUrl = firstBasicNavUrl();
  } else {
    // A launch URL of either kind goes before the default tab's URL. That last choice is read from
    // the portrait skin, so useGlobalNavBars must already have run.
    firstUrl = takeLaunchUrl(true);
    if (!firstUrl) firstUrl = takeLaunchUrl(false);
    if (!firstUrl) firstUrl = defaultTabUrlString();
    loadUiDescription();
  }
  if (firstUrl) observeFetchesOf(*firstUrl);
  pushView(pageForUrl(firstUrl.value_or("")), m_defaultTabId, ANIMATION_NONE);
  // Set after the push, because pushViewWithNoStackPush clears it. While it holds, a page that
  // fails to load closes the screens instead of going back.
  m_isFirstPageOfSession = true;
}

// Adds an observer without removing earlier ones, so listening for the first page's URL leaves the
// other registrations in place. The handler captures this, which is why the destructor must call
// stopObserving.
void LMGlobalNavController::observeFetchesOf(const std::string& name) {
  host::NotificationCenter::defaultCenter().addObserver(
      this, name, fetchManager().noticeSender(),
      [this](const host::Notification& notice) { fetchUpdateNotification(notice); });
}

void LMGlobalNavController::stopObserving() {
  host::NotificationCenter::defaultCenter().removeObserver(this);
}

// --- Bars ------------------------------------------------------------------------------------------

void LMGlobalNavController::useBasicNavBars() {
  useNavBarWithPortraitSkin(BASIC_PORTRAIT_SKIN, BASIC_LANDSCAPE_SKIN);
}

void LMGlobalNavController::useGlobalNavBars() {
  useNavBarWithPortraitSkin(GLOBAL_PORTRAIT_SKIN, GLOBAL_LANDSCAPE_SKIN);
}

void LMGlobalNavController::useNavBarWithPortraitSkin(const std::string& portraitSkin,
                                                      const std::string& landscapeSkin) {
  // New bars start from the navigation description if its data has arrived, else from an empty
  // element that updateNavigationDescription fills in later.
  const host::Dictionary element = m_currentUIDescription && m_currentUIDescription->dataAvailable()
                                       ? flatElementOf(*m_currentUIDescription)
                                       : host::Dictionary();
  // The parent view would go on showing the old bars if only the members were cleared, so they are
  // taken out of it first.
  forEachBar([](LMSkinnedView& bar) { bar.removeFromSuperview(); });
  m_portraitNavBarView = nullptr;
  m_landscapeNavBarView = nullptr;
  LMTheming& theming = this->theming();
  // Item lookups read m_portraitSkin, so from here on tab ids are checked against the new skin.
  // Pointers got earlier from skinItemForId should not be kept across this call.
  m_portraitSkin = theming.getSkinDescription(portraitSkin);
  m_landscapeSkin = theming.getSkinDescription(landscapeSkin);
  m_landscapeNavBarView = host::ui::make<LMSkinnedView>(
      parts(), element, m_landscapeSkin, host::Rect{0, 0, BAR_DEPTH, SCREEN_SHORT_SIDE}, nullptr, true);
  m_portraitNavBarView =
      host::ui::make<LMSkinnedView>(parts(), element, m_portraitSkin,
                                    host::Rect{0, PAGE_SIDE, SCREEN_SHORT_SIDE, BAR_DEPTH}, nullptr, true);
  // Both bars get the same set-up, the hidden one included, so a rotation has only to switch which
  // one is visible.
  forEachBar([this](LMSkinnedView& bar) {
    bar.set_badgesEnabled(true);
    bar.setDelegate(this);
    bar.setDepressedButton(m_defaultTabId);
    view()->addSubview(&bar);
  });
  showBarFor(sessionIsLandscape());
}

void LMGlobalNavController::forEachBar(const std::function<void(LMSkinnedView&)>& apply) {
  if (m_portraitNavBarView) apply(*m_portraitNavBarView);
  if (m_landscapeNavBarView) apply(*m_landscapeNavBarView);
}

void LMGlobalNavController::showBarFor(bool landscape) {
  if (m_portraitNavBarView) m_portraitNavBarView->setHidden(landscape);
  if (m_landscapeNavBarView) m_landscapeNavBarView->setHidden(!landscape);
}

// Items are looked up in the portrait skin for either orientation. Null means that no skin is
// loaded or the id is not found.
const host::Dictionary* LMGlobalNavController::skinItemForId(const std::string& itemId, bool) const {
  return m_portraitSkin ? LMTheming::itemForId(itemId, &*m_portraitSkin) : nullptr;
}

// Returns a pointer into the skin's item rather than a copy. A missing skin, item or key all give
// null.
const host::Value* LMGlobalNavController::skinObjectForKey(const std::string& key, const std::string& itemId,
                                                           bool forPortrait) const {
  const host::Dictionary* item = skinItemForId(itemId, forPortrait);
  if (!item) return nullptr;
  const auto found = item->find(key);
  return found == item->end() ? nullptr : &found->second;
}

std::optional<std::string> LMGlobalNavController::defaultTabUrlString() {
  return m_defaultTabId ? tabUrlStringForTabId(*m_defaultTabId) : std::nullopt;
}

// Gives nothing when the tab is not in the skin or its href is not a string, which lets callers go
// on to their next choice.
std::optional<std::string> LMGlobalNavController::tabUrlStringForTabId(const std::string& tabId) {
  const host::Value* href = skinObjectForKey("href", tabId, true);
  if (!href || !href->string()) return std::nullopt;
  return serviceUrl(*href->string());
}

// Takes the first id the skin knows, in the order asked for, profile, splash. If the skin has
// neither the wanted tab nor "profiletab" but has "splashtab", the answer is "splashtab". If it
// has none of the three, the answer is "profiletab" all the same.
std::string LMGlobalNavController::tabShownPressedFor(const std::string& tabId) const {
  for (const char* candidate : {tabId.c_str(), PROFILE_TAB_ID, SPLASH_TAB_ID}) {
    if (skinItemForId(candidate, true)) return candidate;
  }
  return PROFILE_TAB_ID;
}

// Asking the portrait bar is enough, since setBackButtonDisabled writes the same value to both
// bars. Without a bar the answer is false.
bool LMGlobalNavController::isBackButtonDisabled() const {
  return m_portraitNavBarView && m_portraitNavBarView->disabledItem() == BACK_BUTTON_ID;
}

// With lazy set, a call that changes nothing costs no redraw. A bar has one disabled item, so
// enabling Back means storing an empty id there.
void LMGlobalNavController::setBackButtonDisabled(bool disabled, bool lazy) {
  if (lazy && disabled == isBackButtonDisabled()) return;
  forEachBar([disabled](LMSkinnedView& bar) {
    bar.setDisabledItem(std::string(disabled ? BACK_BUTTON_ID : ""));
    bar.setNeedsDisplay();
  });
}

// --- Navigation description ---------------------------------------------------------------------------

void LMGlobalNavController::fetchUpdateNotification(const host::Notification& notification) {
  const std::optional<std::string> url =
      LMActionFlows::urlOfFetchNotice(notification, m_currentUIDescription.get());
  if (!url) return;
  // A URL remembered by the flows is dealt with first and ends here; only other notices are tested
  // for being the navigation description.
  if (m_flows->rememberedUrlFetched(*url)) return;
  if (isNavigationDescriptionArrival(*url, notification)) updateNavigationDescription(*url);
}

void LMGlobalNavController::updateNavigationDescription(const std::string& url) {
  const std::optional<host::Dictionary> element = takeNavigationDescription(url);
  if (!element) return;
  // The hidden bar is updated as well, so it is already current when a rotation reveals it.
  forEachBar([&element](LMSkinnedView& bar) {
    bar.updateWithUIElement(*element, nullptr, true);
    bar.setNeedsDisplay();
  });
}

// --- Pages -----------------------------------------------------------------------------------------

void LMGlobalNavController::pushViewWithNoStackPush(LMUIDescriptionPtr page,
                                                    const std::optional<std::string>& tabId, int animation,
                                                    bool noStackPush) {
  // From the second page on, a failed load goes back one page; loadView raises this again after
  // its own push.
  m_isFirstPageOfSession = false;
  host::ui::Animation::setEnabled(false);
  host::ui::Animation::setEnabled(true);
  if (tabId) {
    const std::string pressed = tabShownPressedFor(*tabId);
    forEachBar([&pressed](LMSkinnedView& bar) { bar.setDepressedButton(pressed); });
  }
  // Replaces the current entry instead of adding to it: with history A, B, pushing C gives A, C
  // here and A, B, C otherwise.
  if (noStackPush && urlHistoryCount() > 0) removeLastUrlHistoryItem();
  // Saves how far the page being left is scrolled, so that popViewWithAnimation can restore it. It
  // must come before the new URL is added, while the old page is still primary. A back step skips
  // this, as the left page's entry is already gone.
  if (animation != ANIMATION_NONE && animation != ANIMATION_BACK)
    updatePreviousUrlHistoryItemWithOffset(getCurrentRowOffset());
  addUrlHistoryItemWithUrl(page->_url());
  // In global mode a lone page has nowhere to go back to, so Back is disabled. In basic mode it
  // stays enabled, because pressing it there closes the screens.
  const bool onlyPage = m_uiHasBeenActivated && urlHistoryCount() == 1;
  setBackButtonDisabled(onlyPage, onlyPage);

  const LMFormModel formModel = page->_url().empty() ? nullptr : addFormModelForUrlString(page->_url());
  // A page still sliding in from an earlier push is discarded, so there is at most one incoming
  // page.
  if (m_incomingViewController) {
    m_incomingViewController->view()->removeFromSuperview();
    m_incomingViewController->willDealloc();
    m_incomingViewController = nullptr;
  }
  m_incomingViewController = host::ui::make<LMGenericTableViewController>(parts(), page, formModel, this,
                                                                          std::nullopt, std::nullopt, false);
  host::ui::View& incoming = *m_incomingViewController->view();
  incoming.setBounds({0, 0, PAGE_SIDE, PAGE_SIDE});
  incoming.setFrame(rectForBeforeAnimation(animation));
  m_incomingViewController->setPrefetchImageUrls(true);

  // On a back step the new page lies under the old one, which slides away and uncovers it. Other
  // pages arrive on top.
  if (animation == ANIMATION_BACK && m_primaryViewController)
    view()->insertSubviewBelow(&incoming, m_primaryViewController->view());
  else
    view()->addSubview(&incoming);
  // Adding a page can put it above the bars; raising them again makes pages slide beneath them and
  // keeps the buttons visible.
  forEachBar([this](LMSkinnedView& bar) { view()->bringSubviewToFront(&bar); });

  // With no slide there is no animationDidStop to wait for, so the page becomes primary here.
  if (animation == ANIMATION_NONE) {
    incoming.setFrame(rectForAfterAnimation(ANIMATION_NONE));
    setPrimaryViewControllerNil();
    m_primaryViewController = std::exchange(m_incomingViewController, nullptr);
    return;
  }
  host::ui::Animation::begin(INCOMING_VIEW_ANIMATION);
  host::ui::Animation::setDelegate(this);
  // Paired with blockStopped in animationDidStop, so a path that begins a slide must also end in
  // that callback.
  m_animationHold.blockBegan();
  if (animation == ANIMATION_BACK && m_primaryViewController)
    m_primaryViewController->view()->setFrame(rectForAfterAnimation(ANIMATION_BACK));
  else
    incoming.setFrame(rectForAfterAnimation(animation));
  host::ui::Animation::commit();
}

// The finished argument is ignored: a slide that was cut short promotes its page just as a
// completed one does. The hold is ended even when there is no page to promote.
void LMGlobalNavController::animationDidStop(const std::string& name, bool, void*) {
  if (name != INCOMING_VIEW_ANIMATION) return;
  if (m_primaryViewController && m_incomingViewController) promoteIncomingPage();
  m_animationHold.blockStopped();
}

void LMGlobalNavController::promoteIncomingPage() {
  setPrimaryViewControllerNil();
  m_primaryViewController = std::exchange(m_incomingViewController, nullptr);
  m_primaryViewController->flashScrollIndicators();
}

// The member is emptied before the page is torn down, so a callback during willDealloc finds no
// primary page. Autorelease puts off the final release, because the page itself may be the caller,
// as when it reports a failed load.
void LMGlobalNavController::setPrimaryViewControllerNil() {
  if (!m_primaryViewController) return;
  host::ui::Ref<LMGenericTableViewController> leaving = std::exchange(m_primaryViewController, nullptr);
  leaving->view()->removeFromSuperview();
  leaving->willDealloc();
  leaving->autorelease();
}

// Removes two entries, since the push adds the target again. From A, B, C: C goes, B is copied and
// removed, and pushing B leaves A, B. With fewer than two entries nothing happens.
void LMGlobalNavController::popViewWithAnimation(int animation) {
  if (urlHistoryCount() < 2) return;
  removeLastUrlHistoryItem();
  if (m_uiHasBeenActivated && urlHistoryCount() == 1) setBackButtonDisabled(true, true);
  // Must be a copy, because the entry is removed on the next line and its URL and offset are
  // needed afterwards.
  const LMViewUrlHistory previous = *lastUrlHistoryItem();
  removeLastUrlHistoryItem();
  pushView(pageForUrl(previous._url()), std::nullopt, animation);
  // After an animated push the restored page is still the incoming one; without animation it is
  // already primary. The saved offset goes to whichever it is.
  LMGenericTableViewController* shown =
      m_incomingViewController ? m_incomingViewController.get() : m_primaryViewController.get();
  if (shown) shown->tableView()->setContentOffset(previous._rowOffset());
}

host::Point LMGlobalNavController::getCurrentRowOffset() const {
  if (!m_primaryViewController) return {0, 0};
  return m_primaryViewController->tableView()->contentOffset();
}

void LMGlobalNavController::genericTableViewControllerFailedToLoadPage(LMGenericTableViewController&) {
  if (m_isFirstPageOfSession) {
    closeScreens();
    return;
  }
  popViewWithAnimation(session().isRunningOniPad() ? ANIMATION_NONE : ANIMATION_BACK);
}

void LMGlobalNavController::closeScreens() {
  session().deactivateLumenUI();
}

// While a tab's first page is on its way the key is taken and does nothing, as a bar press would.
bool LMGlobalNavController::goBack() {
  if (m_backgroundThreadRunning) return true;
  // On the last page this closes the screens in both modes, whereas the bar's Back button does so
  // in basic mode alone.
  if (urlHistoryCount() < 2)
    closeScreens();
  else
    popViewWithAnimation(session().isRunningOniPad() ? ANIMATION_NONE : ANIMATION_BACK);
  return true;
}

// --- Bar presses ------------------------------------------------------------------------------------

void LMGlobalNavController::skinnedViewButtonPressedWithId(LMSkinnedView& bar, const std::string& itemId,
                                                           const std::string& itemType,
                                                           const std::optional<std::string>& themeUrl) {
  if (m_backgroundThreadRunning) return;
  if (itemType == TAB_ITEM_TYPE) {
    // Pressing the selected tab again does nothing on its first page. Deeper in the stack it
    // starts the tab afresh.
    if (itemId == m_selectedTabId && urlHistoryCount() < 2) return;
    bar.setNeedsDisplay();
    forEachBar([&itemId](LMSkinnedView& each) { each.setDepressedButton(itemId); });
    m_selectedTabId = itemId;
    // A tab starts its own stack, so the old history and form models go before the push. The new
    // page is then the only entry, and in global mode Back is disabled for it.
    emptyUrlHistory();
    emptyFormModelHeap();
    openUrlOnTab(themeUrl);
    dataStore().logUsageDataForTabActivated(itemId);
  } else if (itemId == BACK_BUTTON_ID) {
    // In global mode a last page falls through to popViewWithAnimation, which returns without
    // doing anything.
    if (urlHistoryCount() < 2 && !m_uiHasBeenActivated)
      closeScreens();
    else
      popViewWithAnimation(session().isRunningOniPad() ? ANIMATION_NONE : ANIMATION_BACK);
  } else if (itemId == CLOSE_BUTTON_ID) {
    closeScreens();
  }
}

void LMGlobalNavController::openUrlOnTab(const std::optional<std::string>& link) {
  // The flag is raised before the hop so that a second press cannot slip in behind it.
  m_backgroundThreadRunning = true;
  // The link is captured by value, since the caller's string may be gone when the call runs.
  handBackToMainThread([this, link] { doDoOpenUrlOnTab(link); });
}

void LMGlobalNavController::doDoOpenUrlOnTab(const std::optional<std::string>& link) {
  const bool landscape = isLandscape(session().currentDeviceOrientation());
  // The page slides out from the bar's side: from the left in landscape, from below in portrait.
  // No tab id is passed, because the press has already marked the button on both bars.
  pushView(pageForUrl(serviceUrl(link.value_or(""))), std::nullopt,
           landscape ? ANIMATION_FROM_LEFT : ANIMATION_FROM_BELOW);
  // Bar presses and goBack are ignored until this point, so each path through here has to lower
  // the flag.
  m_backgroundThreadRunning = false;
}

// --- Modes -------------------------------------------------------------------------------------------

void LMGlobalNavController::activateGlobalNavUiAsGuestWithTabIdAndUrlString(
    bool, const std::string&, const std::optional<std::string>& urlString) {
  setPrimaryViewControllerNil();
  removeLastUrlHistoryItem();
  useGlobalNavBars();
  // Checked after the bars are swapped, because the default tab may exist in the basic skin and be
  // absent from the global one.
  if (m_defaultTabId && !skinItemForId(*m_defaultTabId, true)) m_defaultTabId = PROFILE_TAB_ID;
  std::optional<std::string> url = urlString;
  if (!url) url = takeLaunchUrl(true);
  if (!url) url = defaultTabUrlString();
  const std::shared_ptr<LMUIDescription> page = pageForUrl(url.value_or(""));
  if (m_defaultTabId) pushView(page, m_defaultTabId, ANIMATION_NONE);
  // If this was still false during the push, the push left Back enabled, so the next line disables
  // it explicitly.
  m_uiHasBeenActivated = true;
  setBackButtonDisabled(true, false);
  loadUiDescription();
}

void LMGlobalNavController::activateBasicNavUiWithTab(bool) {
  setPrimaryViewControllerNil();
  removeLastUrlHistoryItem();
  fetchManager().clearDataWithCompleteClean(true);
  fetchManager().stopFetching();
  useBasicNavBars();
  pushView(pageForUrl(serviceUrl(LOGOUT_PAGE)), m_defaultTabId, ANIMATION_NONE);
  // Cleared after the push, which may have disabled Back for a lone page under the global rule;
  // Back is then enabled again so that it can close the screens.
  m_uiHasBeenActivated = false;
  // Makes the next loadView choose basic mode again, provided the reachability status is non-zero.
  loginHandler().setIsFirstUiActivationToday(true);
  setBackButtonDisabled(false, false);
  startFetchingSoon();
}

// --- Keyboard and rotation ------------------------------------------------------------------------------

void LMGlobalNavController::applyPageFrame() {
  if (m_primaryViewController) m_primaryViewController->view()->setFrame(pageFrame(sessionIsLandscape()));
}

void LMGlobalNavController::keyboardWillAppearNotification(const host::Notification& notification) {
  m_keyboardIsOut = true;
  // The page is shortened before the scroll below, so the row is brought into the part the
  // keyboard leaves free.
  applyPageFrame();
  if (!m_primaryViewController) return;
  const host::Value& row = notification.info("row");
  const host::Value& section = notification.info("section");
  // A notice that lacks the row or the section still resizes the page but scrolls nothing.
  if (row.isNull() || section.isNull()) return;
  const host::ui::IndexPath path{int(section.integerValue()), int(row.integerValue())};
  m_primaryViewController->tableView()->scrollToRow(path, host::ui::TableView::SCROLL_NONE, true);
}

void LMGlobalNavController::keyboardWillDisappearNotification(const host::Notification&) {
  m_keyboardIsOut = false;
  applyPageFrame();
}

bool LMGlobalNavController::shouldAutorotateToInterfaceOrientation(host::InterfaceOrientation orientation) {
  return LMTheming::shouldAutorotateToInterfaceOrientationStockAnswer(session(), orientation);
}

void LMGlobalNavController::willRotateToInterfaceOrientation(host::InterfaceOrientation to, double duration) {
  if (m_modalViewController) m_modalViewController->willRotateToInterfaceOrientation(to, duration);
}

// The scroll offset is read before the resize and put back after it, since new bounds can move the
// content. A page view that is not a scroll view is only given its new frame. An open keyboard
// still counts, because pageFrame checks it.
void LMGlobalNavController::didRotateFromInterfaceOrientation(host::InterfaceOrientation) {
  if (!isViewLoaded()) return;
  host::ui::View* page = m_primaryViewController ? m_primaryViewController->view() : nullptr;
  auto* scroll = dynamic_cast<host::ui::ScrollView*>(page);
  const std::optional<host::Point> offset = scroll ? std::optional(scroll->contentOffset()) : std::nullopt;
  host::ui::View& root = *view();
  root.setTransform(session().workaroundTransformForCurrentDeviceOrientation());
  const bool landscape = isLandscape(session().currentInterfaceOrientation());
  root.setBounds(landscape ? host::Rect{0, 0, SCREEN_LONG_SIDE, SCREEN_SHORT_SIDE}
                           : host::Rect{0, 0, SCREEN_SHORT_SIDE, SCREEN_LONG_SIDE});
  moveFrameOriginToZero(root);
  showBarFor(landscape);
  forEachBar([](LMSkinnedView& bar) {
    if (!bar.isHidden()) bar.setNeedsDisplay();
  });
  if (page) page->setFrame(pageFrame(landscape));
  if (scroll && offset) scroll->setContentOffset(*offset);
  if (page) page->setNeedsDisplay();
  root.setNeedsDisplay();
}

// --- Social log-ins --------------------------------------------------------------------------------

// --- Text messages --------------------------------------------------------------------------------------

// --- Dialogs --------------------------------------------------------------------------------------------

// --- Push notices --------------------------------------------------------------------------------------

void LMGlobalNavController::displayIncomingPushNotice(const std::string& notice, const std::string& urlString,
                                                      const std::string& tabId) {
  m_pendingTabId = tabId;
  m_pendingNoticeUrlString = urlString;
  host::ui::Ref<LMModalViewController> dialog = LMModalViewController::create(
      parts(),
      LMTheming::uiDescriptionForTwoButtonDialog(NOTICE_TITLE, notice, NOTICE_CONFIRM, NOTICE_CANCEL), view(),
      false, false, false);
  if (!dialog) return;
  // Only one notice dialog is kept. Dropping the old one leaves the pending tab and URL alone, so
  // the values just stored serve the new dialog.
  dropNoticeDialog();
  m_modalViewController = dialog;
  m_modalViewController->setDelegate(this);
}

void LMGlobalNavController::modalViewControllerButtonPressedWithId(LMModalViewController& dialog,
                                                                   const std::string& buttonId) {
  // Buttons other than the confirming one open nothing. The pending values are cleared in either
  // case, but after the push, which reads them.
  if (buttonId == NOTICE_CONFIRM_BUTTON && m_pendingNoticeUrlString)
    pushView(pageForUrl(*m_pendingNoticeUrlString), m_pendingTabId, ANIMATION_FROM_BELOW);
  m_pendingTabId.reset();
  m_pendingNoticeUrlString.reset();
  // A press from a dialog that has since been replaced must not take down the newer one.
  if (m_modalViewController == &dialog) dropNoticeDialog();
}

void LMGlobalNavController::dropNoticeDialog() {
  if (!m_modalViewController) return;
  m_modalViewController->view()->removeFromSuperview();
  // The dialog may be the caller: it goes at the end of the turn.
  m_modalViewController->autorelease();
  m_modalViewController = nullptr;
}

// --- Redirects and the input cover ------------------------------------------------------------------------

// --- Pictures ----------------------------------------------------------------------------------------------

void LMGlobalNavController::initiateImagePickerWithType(unsigned sourceType, const std::string& urlString,
                                                        const host::Rect&, host::ui::View*) {
  // Kept until the picker answers in a later call, when doImagePickerWithImage uploads to it.
  m_pendingImageUrlString = urlString;
  m_flows->openImagePickerUnderlay(sourceType, *this);
}

void LMGlobalNavController::imagePickerControllerDidFinishPickingMediaWithInfo(
    host::ui::ImagePickerController&, const host::ui::ImagePickerInfo& info) {
  // A result without a usable picture uploads nothing, but the picker is closed either way.
  if (const host::ui::Ref<host::ui::Image> image = LMActionFlows::pickedImage(info))
    doImagePickerWithImage(*image);
  closeImagePicker();
}

void LMGlobalNavController::imagePickerControllerDidCancel(host::ui::ImagePickerController&) {
  closeImagePicker();
}

void LMGlobalNavController::closeImagePicker() {
  // The clean-up is passed as a callback because it has to wait until the underlay is gone.
  m_flows->closeImagePickerUnderlay([this] { clearUnderlayTimerMethod(); });
}

void LMGlobalNavController::doImagePickerWithImage(host::ui::Image& image) {
  // A null result from the upload leaves the current page as it is.
  if (LMUIDescriptionPtr post = m_flows->uploadPicture(image, m_pendingImageUrlString.value_or("")))
    m_flows->showInPlace(std::move(post));
}

// The underlay has gone.
void LMGlobalNavController::clearUnderlayTimerMethod() {
  clearTopTableSelection();
  const int orientation = session().currentDeviceOrientation();
  host::Application& application = host::Application::shared();
  // The status bar is turned only for landscape; in portrait its orientation is not touched here.
  if (isLandscape(orientation)) application.setStatusBarOrientation(host::InterfaceOrientation(orientation));
  if (!LMPrivateSession::isOnPreiOS5()) application.setStatusBarHidden(true);
}
