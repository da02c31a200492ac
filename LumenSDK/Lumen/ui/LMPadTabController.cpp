/*
 * Runs the tablet's navigation: a bar at the interface's left edge, with pages shown in popovers
 * beside it. Bar presses, notices and mode changes turn a URL into a page description, and
 * pushViewFromRect records it in the URL history, builds its controller and either presents a
 * popover or swaps the content of the top one. The popover stack and the URL history are therefore
 * separate: history can grow while one popover stays up. The root view switches between covering
 * the window and covering just the bar, and must be resized whenever popovers appear, go or the
 * device turns. m_backgroundThreadRunning is raised while a page is waiting to be opened on a
 * later turn, and presses and the back key do nothing until it is lowered.
 */
#include "LMPadTabController.h"

#include "LMDataStore.h"
#include "LMFetchManager.h"
#include "LMIdentityPage.h"
#include "LMLoginHandler.h"
#include "LMPrivateSession.h"
#include "LMScreensFetching.h"
#include "LMSessionFacebook.h"
#include "LMSessionTwitter.h"
#include "LMTheming.h"

#include <host/AffineTransform.h>
#include <host/Device.h>
#include <host/ui/TableView.h>
#include <host/ui/Window.h>

#include <thread>

// Posted once the wait after a rotation is over, with this controller as sender, whether or not
// there was a page to push again.
const char* const LMPadTabController::POPOVER_RECREATED_NOTIFICATION =
    "LMPopoverRecreatedPostOrientationChange";
const char* const LMPadTabController::BAR_VIEW_ANIMATION = "barview";
// The delegate callback tells the animations apart by name, so begin and animationDidStop must use
// the same constant.
const char* const LMPadTabController::BAR_OUT_ANIMATION = "animatePadBarOutOfView";
const char* const LMPadTabController::POP_VIEW_ANIMATION = "popoverPopView";
// Not the name of a running animation: rearrangePopoversWithForce passes it straight to
// animationDidStop to run that step's ending.
const char* const LMPadTabController::REARRANGE_STEP = "rearrangePopovers";

namespace {

const char* const GLOBAL_BAR_SKIN = "padnav_left";
const char* const GLOBAL_BOTTOM_SKIN = "padnav_bottom";
const char* const BASIC_BAR_SKIN = "padnav_basic_left";
const char* const BASIC_BOTTOM_SKIN = "padnav_basic_bottom";
const char* const PROGRESS_SKIN = "progress_indicator_big";
const char* const PROGRESS_SKIN_NO_BACK = "progress_indicator_big_noback";
const char* const PROFILE_TAB_ID = "profiletab";
const char* const SPLASH_TAB_ID = "splashtab";
const char* const CHALLENGES_TAB_ID = "challengestab";
const char* const TWITTER_SETTINGS_PAGE = "twitter_settings.cuid";
const char* const DEVICE_ORIENTATION_WILL_CHANGE = "UIDeviceOrientationWillChangeNotification";
// 100000 microseconds, so the page is pushed again 0.1 s after the rotation ends.
const int64_t REOPEN_POPOVER_DELAY_MICROS = 100000;
const char* const NOTICE_TITLE = "Incoming Notification";
// Both the button's label and the key by which alertViewClickedButtonAtIndex recognises consent,
// so the two uses must keep the same text.
const char* const NOTICE_CONFIRM = "OK";
const char* const NOTICE_CANCEL = "Cancel";
// Dimming of the page popovers under the top one, by depth.
const float DIM_BELOW_TOP = 0.2f;
const float DIM_DEEPER = 0.6f;
// Alpha of the black laid over the screen by the big button while popovers are up.
const float SCREEN_LAYER_TINT = 0.3f;

// Null when the popover has no content or its content is not a page, as with the image picker, so
// callers must test the answer.
LMGenericTableViewController* pageControllerOf(const host::ui::PopoverController& popover) {
  return dynamic_cast<LMGenericTableViewController*>(popover.contentViewController());
}

// Where the bar's screen layer sits while passive, by orientation: the window's corner that is the
// interface's top left, the bar turned with the interface, so that it runs down the interface's
// left edge from its top.
host::Point passiveOrigin(int orientation, host::Size bar) {
  // Coordinates are those of the unturned portrait window, while bar is the unturned bar size. In
  // landscape the bar's width and height therefore trade places: a bar of 80 by 700 in landscape
  // left covers 700 across and 80 down, so its origin is (0, height - 80).
  const float width = LMPadTabController::SCREEN_WIDTH;
  const float height = LMPadTabController::SCREEN_HEIGHT;
  switch (orientation) {
    case host::INTERFACE_LANDSCAPE_LEFT:
      return {0, height - bar.width};
    case host::INTERFACE_LANDSCAPE_RIGHT:
      return {width - bar.height, 0};
    case host::INTERFACE_PORTRAIT_UPSIDE_DOWN:
      return {width - bar.width, height - bar.height};
    // Portrait, and also any orientation value not listed above.
    default:
      return {0, 0};
  }
}

}  // namespace

LMPadTabController::LMPadTabController(LMScreenParts& parts) : LMNavControllerBase(parts) {
  // Sets aside capacity to save reallocations; it is not a limit on the number of popovers.
  m_popoverInfoStack.reserve(25);
}

// Has to run before the view loads: loadView takes the launch URL stored here, and without a
// default tab viewDidLoad pushes no first page. Any state left from an unfinished rotation is
// cleared as well.
void LMPadTabController::initWithDefaultTabIdUrlStringTabPosition(const std::optional<std::string>& tabId,
                                                                  const std::optional<std::string>& urlString,
                                                                  int position, bool loginRequired) {
  m_currentPadTabPosition = position;
  m_defaultTabId = tabId;
  m_recreatePopoverPostOrientation = false;
  m_urlPostOrientation.reset();
  if (tabId) dataStore().logUsageDataForTabActivated(*tabId);
  setLaunchUrl(urlString, loginRequired);
  // Page refreshes and identity pages asked for by the social sessions come to this controller
  // from here on.
  parts().sessionTwitter().setTwitterDelegate(this);
  parts().sessionFacebook().setFacebookDelegate(this);
}

void LMPadTabController::initWithDefaultTabIdAndUrlStringLoginRequired(
    const std::string& tabId, const std::optional<std::string>& urlString, bool loginRequired) {
  // An empty id becomes "no default tab", because the rest of the class tests whether the optional
  // is set, not whether the string is empty.
  initWithDefaultTabIdUrlStringTabPosition(tabId.empty() ? std::nullopt : std::optional(tabId), urlString,
                                           POSITION_SHOWN, loginRequired);
}

LMPadTabController::~LMPadTabController() {
  // Queued work and the reopen timer capture this, so both must be cancelled before the members
  // go.
  host::RunLoop::main().cancelPerforms(this);
  if (m_reopenPopoverTimer) host::RunLoop::main().cancelTimer(m_reopenPopoverTimer);
  stopObserving();
  dropNoticeAlert();
  // Either bar may outlive the controller if something else still holds it, so both are cut off
  // from the delegate they would call.
  if (m_leftBarView) m_leftBarView->setDelegate(nullptr);
  if (m_outgoingBarView) m_outgoingBarView->setDelegate(nullptr);
  if (isViewLoaded()) view()->removeFromSuperview();
  // Tells the session that the popovers are gone, but just when it was last told that they were
  // up.
  clearAllPopoversAndTellClient(true);
}

// --- The view ------------------------------------------------------------------------------------

void LMPadTabController::loadView() {
  // Earlier registrations go first, so loading the view again does not make a notice arrive twice.
  // It must stay ahead of the base call, which adds the link listener that a later removal could
  // take away.
  stopObserving();
  LMNavControllerBase::loadView();

  // Starts with no size at the window's origin; updateMainViewShouldIntercept gives it its real
  // bounds once there is a bar to measure.
  auto root = host::ui::make<host::ui::View>(host::Rect{0, 0, 0, 0});
  root->setCenter({0, 0});
  root->setTransform(session().workaroundTransformForCurrentDeviceOrientation());
  setView(root);
  root->setBounds({0, 0, 0, 0});
  if (host::ui::Window* window = host::ui::Window::main()) window->addSubview(root);

  // Lies behind the bar and catches touches outside it. It must exist before useNavBarWithLeftSkin
  // is called, because resizing the root view uses m_bigButton without testing it.
  auto bigButton = host::ui::make<LMEventButton>(host::Rect{0, 0, 0, 0});
  bigButton->setAlpha(1);
  bigButton->addTarget(
      this,
      [this](host::ui::Control& sender, host::ui::Event*) {
        do_bigButton(static_cast<LMEventButton&>(sender));
      },
      host::ui::Control::TOUCH_UP_INSIDE);
  root->addSubview(bigButton);
  // A plain pointer: the root view holds the button.
  m_bigButton = bigButton.get();

  // No navigation description yet: every notice of the fetch manager is heard.
  observeFetchesOf(m_currentUIDescription ? m_currentUIDescription->_url() : "");

  LMLoginHandler& login = loginHandler();
  std::optional<std::string> firstUrl;
  // The day's first activation with a non-zero reachability status opens the basic mode and clears
  // the flag, so the next load takes the global branch. Without that status the flag stays set for
  // a later load.
  if (login.isFirstUiActivationToday() && session().reachabilityStatus() != 0) {
    login.setIsFirstUiActivationToday(false);
    useNavBarWithLeftSkin(BASIC_BAR_SKIN, BASIC_BOTTOM_SKIN);
    firstUrl = firstBasicNavUrl();
  } else {
    m_uiHasBeenActivated = true;
    useNavBarWithLeftSkin(GLOBAL_BAR_SKIN, GLOBAL_BOTTOM_SKIN);
    fetchManager().attemptToPrefetchTabs();
    // The global launch URL wins over the basic one, and either wins over the default tab. Taking
    // a launch URL uses it up, so a later load falls through to the tab.
    firstUrl = takeLaunchUrl(true);
    if (!firstUrl) firstUrl = takeLaunchUrl(false);
    // Reads the tab's link from the bar's skin, so it has to come after useNavBarWithLeftSkin.
    if (!firstUrl) firstUrl = defaultTabUrlString();
    loadUiDescription();
  }
  observeFetchesOf(firstUrl.value_or(""));
  if (firstUrl) {
    // Asking for the page here gives its fetch a head start; viewDidLoad pushes it, provided there
    // is a default tab to hang it on.
    LMUIDescriptionPtr first = pageForUrl(*firstUrl);
    if (m_defaultTabId) m_pendingUIDescription = first;
  }
  m_isFirstPageOfSession = true;
}

void LMPadTabController::viewDidLoad() {
  // The interface and the device use different enum types, hence the comparison as ints. When they
  // disagree at load time, both orientation notices are posted by hand, will-change before
  // did-change, so that listeners catch up.
  if (int(interfaceOrientation()) != int(host::Device::orientation())) {
    host::NotificationCenter& center = host::NotificationCenter::defaultCenter();
    center.post(DEVICE_ORIENTATION_WILL_CHANGE);
    center.post(host::Device::ORIENTATION_DID_CHANGE_NOTIFICATION);
  }
  LMNavControllerBase::viewDidLoad();
  if (m_defaultTabId && m_pendingUIDescription) {
    // Pushed on a later turn, after loading has finished. Naming this as the owner lets the
    // destructor cancel the work, and the pending page is read when the work runs, not when it is
    // queued.
    host::RunLoop::main().perform(
        [this] {
          if (m_pendingUIDescription) pushView(m_pendingUIDescription, m_defaultTabId, POP_NONE);
        },
        this);
  }
}

void LMPadTabController::viewDidUnload() {
  // Lifts the input cover, which would otherwise go on blocking touches after the view is gone.
  m_flows->blockUserInput(false);
  LMNavControllerBase::viewDidUnload();
}

void LMPadTabController::observeFetchesOf(const std::string& name) {
  // Limited to notices sent by the fetch manager. Several names can lead to the same handler,
  // which works out from the notice which URL it concerns.
  host::NotificationCenter::defaultCenter().addObserver(
      this, name, fetchManager().noticeSender(),
      [this](const host::Notification& notice) { fetchUpdateNotification(notice); });
}

void LMPadTabController::stopObserving() {
  // Removes by observer and not by name, so whatever names were registered through
  // observeFetchesOf go together.
  host::NotificationCenter::defaultCenter().removeObserver(this);
}

// --- The bar -------------------------------------------------------------------------------------

void LMPadTabController::useNavBarWithLeftSkin(const std::string& leftSkin, const std::string&) {
  // A new bar starts with the navigation description's items and badges if that data has arrived.
  // Otherwise it starts with an empty element, and updateNavigationDescription fills it in later.
  const host::Dictionary element = m_currentUIDescription && m_currentUIDescription->dataAvailable()
                                       ? flatElementOf(*m_currentUIDescription)
                                       : host::Dictionary();
  m_leftBarSkin.reset();
  // Just one outgoing bar is tracked, so one still sliding from an earlier swap is taken off at
  // once before the present bar takes its place.
  if (m_outgoingBarView) m_outgoingBarView->removeFromSuperview();
  m_outgoingBarView = std::exchange(m_leftBarView, nullptr);
  m_leftBarSkin = theming().getSkinDescription(leftSkin);
  m_leftBarView =
      host::ui::make<LMSkinnedView>(parts(), element, m_leftBarSkin, host::Rect::null(), nullptr, true);
  m_leftBarView->set_badgesEnabled(true);
  m_leftBarView->setDelegate(this);
  m_leftBarView->setDepressedButton(m_defaultTabId);
  const host::Size size = barSize();
  view()->addSubview(m_leftBarView);
  // Gives the root and the new bar their frames before the slide's transform is set, because a
  // frame set on a shifted view would count the shift in.
  updateMainViewShouldIntercept(false, false);
  m_leftBarView->setHidden(m_currentPadTabPosition != POSITION_SHOWN);

  // Starts one bar width to the left, so a bar 80 wide moves from -80 to 0. The old bar leaves by
  // its own width in the same animation.
  m_leftBarView->setTransform(host::AffineTransform::makeTranslation(-size.width, 0));
  host::ui::Animation::begin(BAR_VIEW_ANIMATION);
  host::ui::Animation::setDelegate(this);
  // Paired with blockStopped in animationDidStop; a new animation that takes the hold must release
  // it there too.
  m_animationHold.blockBegan();
  m_leftBarView->setTransform(host::AffineTransform::identity());
  if (m_outgoingBarView) {
    const float outgoingWidth = m_outgoingBarView->sizeThatFits({0, 0}).width;
    m_outgoingBarView->setTransform(host::AffineTransform::makeTranslation(-outgoingWidth, 0));
  }
  host::ui::Animation::commit();
}

host::Size LMPadTabController::barSize() const {
  // Zero without a bar, which shrinks the passive root view to nothing so that it takes no
  // touches.
  return m_leftBarView ? m_leftBarView->sizeThatFits({0, 0}) : host::Size{0, 0};
}

void LMPadTabController::barDidSlideIn() {
  // Runs when the slide ends; until then both bars are subviews of the root.
  if (m_outgoingBarView) m_outgoingBarView->removeFromSuperview();
  m_outgoingBarView = nullptr;
}

const host::Dictionary* LMPadTabController::skinItemForId(const std::string& itemId, bool isLeft) const {
  if (!isLeft || !m_leftBarSkin) return nullptr;
  // The item is looked up in m_leftBarSkin, so do not keep the answer across
  // useNavBarWithLeftSkin, which replaces that skin.
  return LMTheming::itemForId(itemId, &*m_leftBarSkin);
}

const host::Value* LMPadTabController::skinObjectForKey(const std::string& key, const std::string& itemId,
                                                        bool isLeft) const {
  const host::Dictionary* item = skinItemForId(itemId, isLeft);
  if (!item) return nullptr;
  const auto found = item->find(key);
  return found == item->end() ? nullptr : &found->second;
}

std::optional<std::string> LMPadTabController::defaultTabUrlString() {
  return m_defaultTabId ? tabUrlStringForTabId(*m_defaultTabId) : std::nullopt;
}

std::optional<std::string> LMPadTabController::tabUrlStringForTabId(const std::string& tabId) {
  // Tabs have URLs just while the bar is shown; with the bar hidden or at the bottom, callers get
  // none and must fall back.
  if (m_currentPadTabPosition != POSITION_SHOWN) return std::nullopt;
  // The link is relative to the service: an href of "home.cuid" gives the base URL followed by
  // "home.cuid". A missing item, a missing href or one that is not a string gives none.
  const host::Value* href = skinObjectForKey("href", tabId, true);
  if (!href || !href->string()) return std::nullopt;
  return serviceUrl(*href->string());
}

void LMPadTabController::setPadTabPosition(int position) {
  if (position == m_currentPadTabPosition) return;
  // Kept even when there is no bar yet, since useNavBarWithLeftSkin applies it to the next one. A
  // value other than the three named positions leaves the bar's visibility alone.
  m_currentPadTabPosition = position;
  if (!m_leftBarView) return;
  if (position == POSITION_SHOWN)
    m_leftBarView->setHidden(false);
  else if (position == POSITION_HIDDEN || position == POSITION_BOTTOM)
    m_leftBarView->setHidden(true);
}

bool LMPadTabController::isBackButtonDisabled() const {
  // The state lives in the bar, so swapping the bar loses it and the caller has to set it again.
  return m_leftBarView && m_leftBarView->disabledItem() == BACK_BUTTON_ID;
}

void LMPadTabController::setBackButtonDisabled(bool disabled, bool lazy) {
  if (!m_leftBarView) return;
  // A lazy call skips the redraw when nothing would change.
  if (lazy && disabled == isBackButtonDisabled()) return;
  // The bar holds one disabled item, so this replaces whichever was disabled before; the empty id
  // leaves the back button enabled.
  m_leftBarView->setDisabledItem(std::string(disabled ? BACK_BUTTON_ID : ""));
  m_leftBarView->setNeedsDisplay();
}

// Sizes the root view for its two states: covering the window while popovers are up, or just the
// bar so that touches elsewhere reach what lies beneath. It depends on the root's transform
// already matching the current orientation.
void LMPadTabController::updateMainViewShouldIntercept(bool intercept, bool opaque) {
  if (!isViewLoaded()) return;
  host::ui::View& root = *view();
  const host::Size bar = barSize();
  if (intercept) {
    // The root view is turned: its bounds take the turned screen's size, so that its frame is the
    // whole window.
    const bool landscape =
        host::isLandscape(host::InterfaceOrientation(session().currentDeviceOrientation()));
    root.setBounds(landscape ? host::Rect{0, 0, SCREEN_HEIGHT, SCREEN_WIDTH}
                             : host::Rect{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT});
    // The root turns about its centre, so centring it on the window makes the turned bounds cover
    // the window exactly.
    root.setCenter({SCREEN_WIDTH / 2, SCREEN_HEIGHT / 2});
    if (m_leftBarView) m_leftBarView->setFrame({0, 0, bar.width, bar.height});
    m_bigButton->setFrame(root.bounds());
  } else {
    const host::Rect bounds = root.bounds();
    // Bounds are measured before the turn and the frame after it: a bar of 80 by 700 has a frame
    // of 700 by 80 in landscape. The frame is read back for that reason and then moved to the
    // corner for this orientation.
    root.setBounds({bounds.x, bounds.y, bar.width, bar.height});
    const host::Rect frame = root.frame();
    const host::Point origin = passiveOrigin(session().currentDeviceOrientation(), bar);
    root.setFrame({origin.x, origin.y, frame.width, frame.height});
    m_bigButton->setFrame(root.bounds());
    if (m_leftBarView) m_leftBarView->setFrame(root.bounds());
  }
  m_bigButton->setBackgroundColor(opaque ? host::ui::Color{0, 0, 0, SCREEN_LAYER_TINT}
                                         : host::ui::Color::clear());
  // The button must stay behind the bar, or it would take the touches meant for the bar's items.
  root.sendSubviewToBack(m_bigButton);
  if (m_leftBarView) root.bringSubviewToFront(m_leftBarView.get());
}

// With a bar, done runs on a later turn after the slide; without one it runs inside this call, so
// callers must be ready for both. A second call during a slide replaces the first one's done.
void LMPadTabController::animatePadBarOutOfViewAndTell(std::function<void()> done) {
  if (!m_leftBarView) {
    // Nothing slides, so nothing would ever end: close at once.
    done();
    return;
  }
  m_animateOut = std::move(done);
  host::ui::Animation::begin(BAR_OUT_ANIMATION, m_leftBarView.get());
  host::ui::Animation::setDelegate(this);
  m_animationHold.blockBegan();
  m_leftBarView->setTransform(host::AffineTransform::makeTranslation(-barSize().width, 0));
  host::ui::Animation::commit();
}

void LMPadTabController::animationDidStop(const std::string& name, bool, void*) {
  if (name == REARRANGE_STEP) {
    // The top popover's remembered start follows the distance it was moved, so that the next
    // right-edge test in rearrangePopoversWithForce uses its new place.
    if (m_lastPopoverAdded && m_lastPopoverShift != 0 && !m_popoverInfoStack.empty())
      m_popoverInfoStack.back().startRect.x += m_lastPopoverShift;
  } else if (name == BAR_VIEW_ANIMATION) {
    barDidSlideIn();
    m_animationHold.blockStopped();
  } else if (name == BAR_OUT_ANIMATION) {
    // Moved out first so that it runs once, and put off to a later turn because it may tear down
    // the controller this callback is running in.
    if (m_animateOut) host::RunLoop::main().perform(std::exchange(m_animateOut, nullptr), this);
    m_animationHold.blockStopped();
  }
}

// --- Navigation description ----------------------------------------------------------------------

void LMPadTabController::fetchUpdateNotification(const host::Notification& notification) {
  const std::optional<std::string> url =
      LMActionFlows::urlOfFetchNotice(notification, m_currentUIDescription.get());
  if (!url) return;
  // A URL some flow is waiting for is handled there and goes no further; just the rest can be an
  // arrival of the navigation description.
  if (m_flows->rememberedUrlFetched(*url)) return;
  if (isNavigationDescriptionArrival(*url, notification)) updateNavigationDescription(*url);
}

void LMPadTabController::updateNavigationDescription(const std::string& url) {
  // The description is taken over even when there is no bar to draw it, since the next
  // useNavBarWithLeftSkin reads it.
  const std::optional<host::Dictionary> element = takeNavigationDescription(url);
  if (!element || !m_leftBarView) return;
  // Updates the present bar in place, with no swap and no slide.
  m_leftBarView->updateWithUIElement(*element, nullptr, true);
  m_leftBarView->setNeedsDisplay();
}

// --- Modes ---------------------------------------------------------------------------------------

void LMPadTabController::activateGlobalNavUiAsGuestWithTabIdAndUrlString(
    bool, const std::string& tabId, const std::optional<std::string>& urlString) {
  // When a tab is named a page usually follows, so the session is not told of a gap between the
  // old popovers and the new one.
  clearAllPopoversAndTellClient(tabId.empty());
  // Has to come before the tab checks below, which look items up in the skin it installs.
  useNavBarWithLeftSkin(GLOBAL_BAR_SKIN, GLOBAL_BOTTOM_SKIN);
  // A default tab kept from the basic mode may not exist in the global bar, so it gives way to the
  // profile tab. With "splashtab" kept and "challengestab" passed in, the result is "profiletab":
  // tabId counts just when no default is kept.
  if (m_defaultTabId &&
      (!LMTheming::itemForId(*m_defaultTabId, &*m_leftBarSkin) || *m_defaultTabId == SPLASH_TAB_ID))
    m_defaultTabId = PROFILE_TAB_ID;
  if (!tabId.empty() && !m_defaultTabId) m_defaultTabId = tabId;
  std::optional<std::string> url = urlString;
  // An explicit URL wins; otherwise the default tab's own link is used.
  if (!url) url = defaultTabUrlString();
  const LMUIDescriptionPtr page = pageForUrl(url.value_or(""));
  // A splash tab can still be set here if the caller named it. It is dropped, and then no page is
  // pushed.
  if (m_defaultTabId == SPLASH_TAB_ID) m_defaultTabId.reset();
  if (m_selectedTabId == SPLASH_TAB_ID) m_selectedTabId.reset();
  if (m_defaultTabId) pushView(page, m_defaultTabId, POP_NONE);
  m_uiHasBeenActivated = true;
  // After the stack was cleared at most one page is up, so there is nothing to go back to.
  setBackButtonDisabled(true, false);
  loadUiDescription();
}

void LMPadTabController::activateBasicNavUiWithTab(bool withTab) {
  clearAllPopoversAndTellClient(withTab);
  // Cleared before the log-out page is asked for, because pageForUrl would otherwise answer a page
  // the fetch manager still holds.
  fetchManager().clearDataWithCompleteClean(true);
  fetchManager().stopFetching();
  useNavBarWithLeftSkin(BASIC_BAR_SKIN, BASIC_BOTTOM_SKIN);
  if (withTab) pushView(pageForUrl(serviceUrl(LOGOUT_PAGE)), std::string(SPLASH_TAB_ID), POP_NONE);
  m_uiHasBeenActivated = false;
  // Makes the next loadView open the basic mode again, given a non-zero reachability status.
  loginHandler().setIsFirstUiActivationToday(true);
  setBackButtonDisabled(false, false);
  // Undoes the stopFetching above after a short delay; without it the log-out page's fetch would
  // stay queued.
  startFetchingSoon();
}

// --- Pages ---------------------------------------------------------------------------------------

std::pair<host::Rect, std::optional<std::string>> LMPadTabController::anchorForPush(
    const std::optional<std::string>& tabId, bool noStackPush) const {
  const auto itemRect = [this](const std::string& id) {
    return m_leftBarView ? m_leftBarView->popoverRectForSkinItem(id, host::ui::POPOVER_ARROW_LEFT, 0)
                         : host::Rect::null();
  };
  const auto hasItem = [this](const std::string& id) {
    return m_leftBarSkin && LMTheming::itemForId(id, &*m_leftBarSkin);
  };
  if (tabId) {
    // The first of these found in the skin wins, and the id that was found is returned so that the
    // right item is drawn pressed. Asked for "challengestab" on a bar that has just "profiletab",
    // the popover points at the profile item.
    for (const std::string& id : {*tabId, std::string(PROFILE_TAB_ID), std::string(SPLASH_TAB_ID)}) {
      if (hasItem(id)) return {itemRect(id), id};
    }
  }
  // Without a requested tab, a bar with a splash item anchors there.
  if (hasItem(SPLASH_TAB_ID)) return {itemRect(SPLASH_TAB_ID), std::string(SPLASH_TAB_ID)};
  // Points at the tab pressed last but names no tab, since that item is already drawn pressed.
  if (!noStackPush && m_selectedTabId) return {itemRect(*m_selectedTabId), std::nullopt};
  // A null rect is acceptable when a popover is already up, because its content is swapped and the
  // anchor goes unused.
  return {host::Rect::null(), std::nullopt};
}

// noStackPush makes the page take the place of the last history entry instead of adding one after
// it, which is how going back and refreshing keep the history's length.
void LMPadTabController::pushViewWithNoStackPush(LMUIDescriptionPtr page,
                                                 const std::optional<std::string>& tabId, int animation,
                                                 bool noStackPush) {
  const auto [anchor, tab] = anchorForPush(tabId, noStackPush);
  pushViewFromRect(std::move(page), tab, animation, anchor, m_leftBarView.get(), noStackPush);
}

void LMPadTabController::pushViewFromRect(LMUIDescriptionPtr page, const std::optional<std::string>& tabId,
                                          int animation, const host::Rect& rect, host::ui::View* view,
                                          bool noStackPush) {
  // From the first push on, a page that fails to load leads one step back instead of closing the
  // screens.
  m_isFirstPageOfSession = false;
  // The root must cover the window before anything is presented, because anchors are converted to
  // the big button's coordinates.
  updateMainViewShouldIntercept(true, true);
  host::Rect anchor = rect;
  // A null rect is left untouched so that normalisedRectForRect can still recognise it.
  if (!anchor.isNull()) anchor.width -= ANCHOR_NARROWING_FIRST;
  if (tabId && m_leftBarView) m_leftBarView->setDepressedButton(tabId);
  const std::string& url = page->_url();
  // An existing model for the URL is reused, so input survives leaving the page and coming back. A
  // page without a URL gets none.
  const LMFormModel formModel = url.empty() ? nullptr : addFormModelForUrlString(url);

  // Going back from B with history [A, B]: popViewWithAnimation drops B, A is removed here and
  // added again below, leaving [A].
  if (noStackPush && urlHistoryCount() > 0) removeLastUrlHistoryItem();
  // The scroll offset belongs to the page being left, so it is stored before the new entry becomes
  // the last one.
  if (animation != POP_NONE && animation != POP_SLIDE_RIGHT)
    updatePreviousUrlHistoryItemWithOffset(getCurrentRowOffset());
  addUrlHistoryItemWithUrl(url);

  // The history is counted after the new entry went in, so two or more means there is an earlier
  // page to return to.
  auto pageController = host::ui::make<LMGenericTableViewController>(
      parts(), page, formModel, this, PROGRESS_SKIN, PROGRESS_SKIN_NO_BACK, urlHistoryCount() >= 2);
  // The first page opens a popover; later ones replace the content of the top popover and resize
  // it to the new page's height.
  if (m_popoverInfoStack.empty()) {
    presentPagePopover(pageController, anchor, view);
  } else {
    host::ui::PopoverController& top = *m_popoverInfoStack.back().popover;
    if (LMGenericTableViewController* leaving = pageControllerOf(top)) {
      // The leaving page may be the caller: it goes at the end of the turn.
      leaving->willDealloc();
      host::ui::Ref<LMGenericTableViewController>(leaving)->autorelease();
    }
    top.setContentViewController(pageController);
    top.setPopoverContentSize({PAGE_POPOVER_WIDTH, pageController->totalHeight()}, true);
  }
  // Counts popovers, not history entries. Passing the flag as lazy too means that disabling is
  // skipped if already done, while enabling sets the item and redraws regardless.
  const bool onlyPage = isGlobalMode() && m_popoverInfoStack.size() == 1;
  setBackButtonDisabled(onlyPage, onlyPage);
  tellClientiPadPopoversActivated();
}

void LMPadTabController::presentPagePopover(host::ui::Ref<LMGenericTableViewController> pageController,
                                            const host::Rect& anchor, host::ui::View* view) {
  auto popover = host::ui::make<host::ui::PopoverController>(pageController);
  m_lastPopoverAdded = popover.get();
  popover->setPopoverContentSize({PAGE_POPOVER_WIDTH, pageController->totalHeight()}, false);
  popover->setDelegate(this);
  popover->setPassthroughViews(popoverPassthroughViews());
  const host::LifeToken::Watch watch = m_lifeToken.watch();
  // Sizes the popover again on the next turn, in case the page's height has changed by then. The
  // captured reference keeps the popover alive, and the watch guards against the controller being
  // gone.
  host::RunLoop::main().perform(
      [this, watch, popover] {
        if (watch.alive()) delayedAddPopover(*popover);
      },
      this);
  rearrangePopoversWithForce(false, true);
  popover->presentPopoverFromRect(anchor, view, host::ui::POPOVER_ARROW_LEFT, true);
  // Joins the stack after it is presented, so the rearranging above does not count it and leaves a
  // slot for it instead.
  addPopoverToStack(*popover, normalisedRectForRect(anchor, view));
  dimPopovers();
}

void LMPadTabController::delayedAddPopover(host::ui::PopoverController& popover) {
  if (LMGenericTableViewController* page = pageControllerOf(popover))
    popover.setPopoverContentSize({PAGE_POPOVER_WIDTH, page->totalHeight()}, false);
}

void LMPadTabController::popViewWithAnimation(int animation) {
  host::ui::PopoverController* top =
      m_popoverInfoStack.empty() ? nullptr : m_popoverInfoStack.back().popover.get();
  // Drops the entry of the page being left first, so that lastUrlHistoryItem below answers the
  // page to return to.
  removeLastUrlHistoryItem();
  if (top && (animation == POP_SLIDE_RIGHT || animation == POP_SLIDE_LEFT)) {
    if (host::ui::View* popoverView = popoverViewForController(*top)) {
      // The sign picks the direction: with a view 768 wide, sliding right moves the popover by 768
      // and sliding left by -768.
      const float distance = view()->bounds().width * (animation == POP_SLIDE_RIGHT ? 1 : -1);
      host::ui::Animation::begin(POP_VIEW_ANIMATION);
      host::ui::Animation::setDuration(POP_SLIDE_SECONDS);
      popoverView->setTransform(
          popoverView->transform().concat(host::AffineTransform::makeTranslation(distance, 0)));
      host::ui::Animation::commit();
    }
    clearLastPopover();
  } else if (top && animation == POP_NONE) {
    if (const LMViewUrlHistory* previous = lastUrlHistoryItem()) {
      // Copied because the push below removes and adds history items, which would leave the
      // pointer dangling.
      const LMViewUrlHistory entry = *previous;
      pushViewWithNoStackPush(pageForUrl(entry._url()), std::nullopt, POP_NONE, true);
      // The push may have opened a new popover or reused the top one; the stored offset goes to
      // whichever now shows the page.
      host::ui::PopoverController* shown = m_lastPopoverAdded ? m_lastPopoverAdded : top;
      if (LMGenericTableViewController* page = pageControllerOf(*shown))
        page->tableView()->setContentOffset(entry._rowOffset());
    } else {
      clearLastPopover();
    }
  }
  m_lastPopoverAdded = nullptr;
}

LMGenericTableViewController* LMPadTabController::currentDisplayedGenericTableViewController() const {
  return m_popoverInfoStack.empty() ? nullptr : pageControllerOf(*m_popoverInfoStack.back().popover);
}

host::Point LMPadTabController::getCurrentRowOffset() const {
  if (m_popoverInfoStack.empty()) return {0, 0};
  host::ui::ViewController* content = m_popoverInfoStack.back().popover->contentViewController();
  auto* table = content ? dynamic_cast<host::ui::TableViewController*>(content) : nullptr;
  // Content that is not a table, or no popover, counts as scrolled to the top.
  return table ? table->tableView()->contentOffset() : host::Point{0, 0};
}

// --- The popover stack ---------------------------------------------------------------------------

void LMPadTabController::addPopoverToStack(host::ui::PopoverController& popover,
                                           const host::Rect& normalisedRect) {
  // The record holds a reference, so a popover lives at least as long as it is on the stack.
  m_popoverInfoStack.push_back({host::ui::Ref<host::ui::PopoverController>(&popover), normalisedRect, {}, 0});
  // Remembers the right edge of the first anchor, from which popovers are spread: x 10 and width
  // 60 give 70. Zero stands for "not known yet".
  if (m_firstPopoverNormalisedX == 0) m_firstPopoverNormalisedX = normalisedRect.x + normalisedRect.width;
}

host::Rect LMPadTabController::normalisedRectForRect(const host::Rect& rect,
                                                     const host::ui::View* from) const {
  if (!from || rect.isNull()) return rect;
  // Anchors from different views become comparable in the big button's coordinates; without a
  // view, or for a null rect, there is nothing to convert.
  return from->convertRect(rect, m_bigButton);
}

// Lets touches reach the pages below and the big button while a new popover is up, so a tap on a
// lower page can bring it forward and a tap outside can close everything.
std::vector<host::ui::Ref<host::ui::View>> LMPadTabController::popoverPassthroughViews() const {
  std::vector<host::ui::Ref<host::ui::View>> views;
  for (const PopoverRecord& record : m_popoverInfoStack) {
    if (host::ui::ViewController* content = record.popover->contentViewController())
      views.push_back(content->view());
  }
  if (m_bigButton) views.emplace_back(m_bigButton);
  return views;
}

host::ui::View* LMPadTabController::popoverViewForController(const host::ui::PopoverController& popover) {
  return popover.contentViewController() ? popover.popoverView() : nullptr;
}

// Spreads the popovers between the first anchor's right edge and the right side of the screen. It
// does nothing until the first popover has set that edge.
void LMPadTabController::rearrangePopoversWithForce(bool force, bool leaveGap) {
  if (m_firstPopoverNormalisedX == 0) return;
  const float width = m_bigButton->bounds().width;
  // A forced call moves the popovers as soon as a gap is known; otherwise they move just when the
  // top one's start runs past the right margin.
  const bool measure = force && m_firstPopoverGap != 0;
  bool moves = !m_popoverInfoStack.empty();
  if (moves && !measure) {
    const host::Rect& top = m_popoverInfoStack.back().startRect;
    moves = top.x + top.width > width - ARRANGE_RIGHT_EDGE_MARGIN;
  }
  if (moves) {
    // Three popovers give two slots, or three when forced or when a gap is left for one about to
    // come.
    const int slots = int(m_popoverInfoStack.size()) - 1 + (force || leaveGap ? 1 : 0);
    if (slots > 0) {
      // With 300 points to share and three slots the spacing is 100, so popovers start at the
      // first edge, 100 and 200 beyond it. The first spacing found is kept as a ceiling, so
      // popovers close up as more arrive but do not spread wider than that.
      float spacing = (width - ARRANGE_SPAN_MARGIN - m_firstPopoverNormalisedX) / float(slots);
      if (m_firstPopoverGap == 0)
        m_firstPopoverGap = spacing;
      else
        spacing = std::min(spacing, m_firstPopoverGap);
      for (int i = 0; i < slots && i < int(m_popoverInfoStack.size()); ++i)
        m_popoverInfoStack[i].wantedX = m_firstPopoverNormalisedX + spacing * float(i);
    }
    for (PopoverRecord& record : m_popoverInfoStack) {
      // Zero marks a popover that has not been given a place.
      if (record.wantedX == 0) continue;
      // Overwritten for each popover placed, so after the loop it holds the shift of the last one.
      m_lastPopoverShift = record.wantedX - record.currentX.value_or(0);
      record.currentX = record.wantedX;
      if (host::ui::View* popoverView = popoverViewForController(*record.popover)) {
        const host::Rect frame = popoverView->frame();
        popoverView->setFrame({record.wantedX, frame.y, frame.width, frame.height});
      }
    }
  }
  dimPopovers();
  // The frames are set without an animation, so the end of the step is reported by hand.
  animationDidStop(REARRANGE_STEP, true, nullptr);
}

void LMPadTabController::dimPopovers() {
  const size_t count = m_popoverInfoStack.size();
  for (size_t i = 0; i < count; ++i) {
    LMGenericTableViewController* page = pageControllerOf(*m_popoverInfoStack[i].popover);
    if (!page) continue;
    // Depth is counted from the top: three pages get 0.6, 0.2 and 0. A picker has no page to dim
    // but still counts, so the page right below it gets 0.2.
    const size_t depth = count - 1 - i;
    page->setDimAmount(depth == 0 ? 0 : depth == 1 ? DIM_BELOW_TOP : DIM_DEEPER);
  }
}

// Callers take the record off the stack first, so anything that runs during the dismissal no
// longer finds this popover there.
void LMPadTabController::dismiss(PopoverRecord& record, bool animated) {
  if (LMGenericTableViewController* page = pageControllerOf(*record.popover)) page->willDealloc();
  record.popover->dismissPopoverAnimated(animated);
  record.popover->setDelegate(nullptr);
  // The popover may be showing the caller: it goes at the end of the turn.
  record.popover->autorelease();
  record.popover = nullptr;
}

void LMPadTabController::clearAllPopoversAndTellClient(bool tell) {
  // The stack is emptied before the first dismissal for the same reason, and the history goes with
  // it. Form models stay; a tab press clears those itself.
  std::vector<PopoverRecord> records = std::move(m_popoverInfoStack);
  m_popoverInfoStack.clear();
  for (PopoverRecord& record : records) dismiss(record, false);
  emptyUrlHistory();
  if (tell) tellClientiPadPopoversDeactivated();
}

// Leaves the URL history alone: popViewWithAnimation removes its own entry, and an image picker
// has none.
void LMPadTabController::clearLastPopover() {
  if (m_popoverInfoStack.empty()) return;
  PopoverRecord top = std::move(m_popoverInfoStack.back());
  m_popoverInfoStack.pop_back();
  dismiss(top, true);
  rearrangePopoversWithForce(true, false);
  // Once the last popover is gone, the bar press is released, the root shrinks back to the bar and
  // the session is told.
  if (!m_popoverInfoStack.empty()) return;
  releaseBarPress();
  updateMainViewShouldIntercept(false, false);
  tellClientiPadPopoversDeactivated();
}

void LMPadTabController::clearPopover(host::ui::PopoverController& popover) {
  const auto found =
      std::find_if(m_popoverInfoStack.begin(), m_popoverInfoStack.end(),
                   [&popover](const PopoverRecord& record) { return record.popover == &popover; });
  if (found == m_popoverInfoStack.end()) return;
  // Moved out before the erase so that the popover, which the caller passed by reference, stays
  // alive until it is dismissed.
  PopoverRecord record = std::move(*found);
  m_popoverInfoStack.erase(found);
  dismiss(record, true);
}

void LMPadTabController::popoverControllerDidDismissPopover(host::ui::PopoverController&) {
  m_lastPopoverAdded = nullptr;
}

void LMPadTabController::tellClientiPadPopoversActivated() {
  // The session hears of changes only: clearing with tell set to false and then pushing a page
  // sends it nothing.
  if (m_popoversActivatedBuffer) return;
  session().tellClientiPadPopoversActivated(true);
  m_popoversActivatedBuffer = true;
}

void LMPadTabController::tellClientiPadPopoversDeactivated() {
  if (!m_popoversActivatedBuffer) return;
  session().tellClientiPadPopoversActivated(false);
  m_popoversActivatedBuffer = false;
}

// --- Bar presses and the screen layer ------------------------------------------------------------

void LMPadTabController::releaseBarPress() {
  // The remembered tab and the drawn press are reset together, so that the next press of the same
  // tab counts as a new one.
  m_selectedTabId.reset();
  if (!m_leftBarView) return;
  m_leftBarView->setDepressedButton(std::nullopt);
  m_leftBarView->setNeedsDisplay();
}

void LMPadTabController::skinnedViewButtonPressedWithId(LMSkinnedView& bar, const std::string& itemId,
                                                        const std::string& itemType,
                                                        const std::optional<std::string>& themeUrl) {
  // Raised before any early return, so do_bigButton learns that an item took the touch even if the
  // press is then ignored.
  m_tabViewGotButton = true;
  if (m_backgroundThreadRunning) return;
  if (itemType != TAB_ITEM_TYPE) {
    if (itemId == BACK_BUTTON_ID) {
      // Outside the global mode, going back from the last popover closes the screens instead of
      // stepping through the history.
      if (m_popoverInfoStack.size() < 2 && !isGlobalMode())
        closeScreens();
      else
        popViewWithAnimation(POP_NONE);
    } else if (itemId == CLOSE_BUTTON_ID) {
      // Put off to a later turn, as deactivation may tear down the bar that is still making this
      // call.
      host::RunLoop::main().perform([this] { session().deactivateLumenUI(); }, this);
    } else {
      updateMainViewShouldIntercept(false, false);
    }
    return;
  }
  // Pressing the tab already shown does nothing, unless something such as the picker is open above
  // its page.
  if (itemId == m_selectedTabId && m_popoverInfoStack.size() < 2) return;
  bar.setNeedsDisplay();
  bar.setDepressedButton(itemId);
  m_selectedTabId = itemId;
  // The tab's page follows shortly, so the session is not told that the popovers went. Form input
  // does not carry over to another tab.
  clearAllPopoversAndTellClient(false);
  emptyFormModelHeap();
  doOpenUrlOnTab(themeUrl);
  dataStore().logUsageDataForTabActivated(itemId);
}

void LMPadTabController::doOpenUrlOnTab(const std::optional<std::string>& link) {
  // The flag is raised before the hop so that a second press cannot slip in behind it.
  m_backgroundThreadRunning = true;
  handBackToMainThread([this, link] { doDoOpenUrlOnTab(link); });
}

void LMPadTabController::doDoOpenUrlOnTab(const std::optional<std::string>& link) {
  // No tab is named, so on a bar without a splash item the popover is anchored to m_selectedTabId,
  // which the press has just set.
  pushView(pageForUrl(serviceUrl(link.value_or(""))), std::nullopt, POP_NONE);
  m_backgroundThreadRunning = false;
}

void LMPadTabController::do_bigButton(LMEventButton& button) {
  // Lowered before the touch is passed to the bar, whose press callback raises it again if an item
  // was hit.
  m_tabViewGotButton = false;
  releaseBarPress();
  const host::ui::TouchSet touches =
      button.lastEndedEvent() ? button.lastEndedEvent()->touchesForView(&button) : host::ui::TouchSet();
  LMSkinnedView* bar = m_leftBarView.get();
  // A single touch that ended on the button but lies within the bar is replayed to the bar, so one
  // tap both closes the old popovers and presses the new item.
  if (touches.size() == 1 && bar &&
      bar->hitTest((*touches.begin())->locationInView(bar), button.lastEndedEvent())) {
    clearAllPopoversAndTellClient(false);
    bar->touchesBegan(touches, button.lastEndedEvent());
    if (!bar->depressedButton()) tellClientiPadPopoversDeactivated();
    // The root goes on covering the window just when an item took the touch and a page may follow.
    updateMainViewShouldIntercept(m_tabViewGotButton, m_tabViewGotButton);
    return;
  }
  clearAllPopoversAndTellClient(true);
  updateMainViewShouldIntercept(false, false);
}

void LMPadTabController::closeScreens() {
  session().deactivateLumenUI();
}

// While a tab's first page is on its way the key is taken and does nothing, as a bar press would.
bool LMPadTabController::goBack() {
  if (m_backgroundThreadRunning) return true;
  // Goes by the history, not by the popovers, since one popover can have shown several pages.
  if (urlHistoryCount() < 2)
    closeScreens();
  else
    popViewWithAnimation(POP_NONE);
  return true;
}

// --- Page-controller callbacks -------------------------------------------------------------------

void LMPadTabController::genericTableViewControllerFailedToLoadPage(LMGenericTableViewController&) {
  if (m_isFirstPageOfSession)
    closeScreens();
  else
    popViewWithAnimation(POP_NONE);
}

void LMPadTabController::genericTableViewControllerLoadedPage(LMGenericTableViewController& page) {
  if (m_popoverInfoStack.empty()) return;
  host::ui::PopoverController& top = *m_popoverInfoStack.back().popover;
  // A page that has been replaced or covered meanwhile must not resize the popover on top.
  if (top.contentViewController() != &page) return;
  top.setPopoverContentSize({top.popoverContentSize().width, page.totalHeight()}, true);
}

void LMPadTabController::genericTableViewControllerGotTouchPoint(host::Point point,
                                                                 LMGenericTableViewController&,
                                                                 host::ui::View& view) {
  // Searches from the top down for the popover whose page was touched and closes those above it:
  // with three open, a touch in the lowest closes the other two. A touch in none of them changes
  // nothing.
  for (size_t i = m_popoverInfoStack.size(); i-- > 0;) {
    host::ui::ViewController* content = m_popoverInfoStack[i].popover->contentViewController();
    if (!content) continue;
    host::ui::View* contentView = content->view();
    if (!contentView->pointInside(view.convertPoint(point, contentView), nullptr)) continue;
    while (m_popoverInfoStack.size() > i + 1) clearPopover(*m_popoverInfoStack.back().popover);
    rearrangePopoversWithForce(true, false);
    return;
  }
}

void LMPadTabController::genericTableViewControllerGotBackNav() {
  popViewWithAnimation(POP_NONE);
}

// --- Rotation ------------------------------------------------------------------------------------

bool LMPadTabController::shouldAutorotateToInterfaceOrientation(host::InterfaceOrientation orientation) {
  return LMTheming::shouldAutorotateToInterfaceOrientationStockAnswer(session(), orientation);
}

void LMPadTabController::willRotateToInterfaceOrientation(host::InterfaceOrientation to, double duration) {
  if (!m_popoverInfoStack.empty()) {
    if (m_leftBarView) m_leftBarView->setHidden(true);
    // From iOS 5 on the popovers are taken down before the turn and just the lowest one's page is
    // reopened; on earlier systems they stay up.
    if (!LMPrivateSession::isOnPreiOS5()) {
      while (m_popoverInfoStack.size() > 1) {
        PopoverRecord record = std::move(m_popoverInfoStack.back());
        m_popoverInfoStack.pop_back();
        dismiss(record, false);
      }
      LMGenericTableViewController* page = pageControllerOf(*m_popoverInfoStack.front().popover);
      // Read before the dismissal below, after which the page can no longer be asked.
      if (page && page->_currentUIDescription()) m_urlPostOrientation = page->_currentUIDescription()->_url();
      doRemoveLastPopoverForOrientationChange();
    }
    m_recreatePopoverPostOrientation = true;
  }
  LMNavControllerBase::willRotateToInterfaceOrientation(to, duration);
}

void LMPadTabController::doRemoveLastPopoverForOrientationChange() {
  if (!m_popoverInfoStack.empty()) {
    PopoverRecord record = std::move(m_popoverInfoStack.back());
    m_popoverInfoStack.pop_back();
    dismiss(record, false);
  }
  // The page is pushed again after the turn, which adds its entry back. With history [A, B] and B
  // shown, B goes here and returns then.
  removeLastUrlHistoryItem();
  m_lastPopoverAdded = nullptr;
}

void LMPadTabController::didRotateFromInterfaceOrientation(host::InterfaceOrientation from) {
  // Must come before the resizing below, which reads the root's frame through this transform.
  if (isViewLoaded()) view()->setTransform(session().workaroundTransformForCurrentDeviceOrientation());
  if (m_recreatePopoverPostOrientation) {
    if (m_leftBarView) m_leftBarView->setHidden(m_currentPadTabPosition != POSITION_SHOWN);
    updateMainViewShouldIntercept(true, true);
    // If a tab press is already waiting to open its page, that page is left to come and the old
    // one is not reopened.
    if (!LMPrivateSession::isOnPreiOS5() && !m_backgroundThreadRunning) {
      // Raised until the page is back, so that bar presses and the back key cannot act on an empty
      // stack. The timer's id is kept so the destructor can cancel it.
      m_backgroundThreadRunning = true;
      m_reopenPopoverTimer = host::RunLoop::main().addTimer(REOPEN_POPOVER_DELAY_MICROS, false, [this] {
        m_reopenPopoverTimer = 0;
        doOpenLastPopoverForOrientationChange(m_urlPostOrientation);
      });
    }
    m_recreatePopoverPostOrientation = false;
  } else {
    // With no popovers up, the bar just moves to its corner for the new orientation.
    updateMainViewShouldIntercept(false, false);
  }
  LMNavControllerBase::didRotateFromInterfaceOrientation(from);
}

void LMPadTabController::doOpenLastPopoverForOrientationChange(const std::optional<std::string>& url) {
  if (url) pushView(pageForUrl(*url), std::nullopt, POP_NONE);
  m_urlPostOrientation.reset();
  m_backgroundThreadRunning = false;
  host::NotificationCenter::defaultCenter().post(POPOVER_RECREATED_NOTIFICATION, this);
}

// --- Push notices --------------------------------------------------------------------------------

void LMPadTabController::displayIncomingPushNotice(const std::string& notice, const std::string& urlString,
                                                   const std::string&) {
  // A newer notice replaces the URL and the alert of one still waiting for an answer. The image
  // picker uses the same field for its own target.
  m_pendingUrlString = urlString;
  dropNoticeAlert();
  m_noticeAlert = host::ui::make<host::ui::AlertView>(NOTICE_TITLE, notice, this, NOTICE_CANCEL,
                                                      std::vector<std::string>{NOTICE_CONFIRM});
  m_noticeAlert->show();
}

void LMPadTabController::alertViewClickedButtonAtIndex(host::ui::AlertView& alert, int buttonIndex) {
  if (alert.buttonTitleAtIndex(buttonIndex) == NOTICE_CONFIRM && m_pendingUrlString)
    pushView(pageForUrl(*m_pendingUrlString), std::string(CHALLENGES_TAB_ID), 2);
  // Forgotten after either button, so a declined notice leaves no URL behind.
  m_pendingUrlString.reset();
  if (m_noticeAlert == &alert) {
    // The alert is the caller: it goes at the end of the turn.
    m_noticeAlert->autorelease();
    m_noticeAlert = nullptr;
  }
}

void LMPadTabController::dropNoticeAlert() {
  if (!m_noticeAlert) return;
  // An alert dropped while still on screen must not call back, or its button would act on the
  // newer notice's URL.
  m_noticeAlert->setDelegate(nullptr);
  m_noticeAlert = nullptr;
}

// --- Pictures ------------------------------------------------------------------------------------

void LMPadTabController::initiateImagePickerWithType(unsigned sourceType, const std::string& urlString,
                                                     const host::Rect& rect, host::ui::View* view) {
  // Where the picture will be posted; read once one has been picked.
  m_pendingUrlString = urlString;
  auto popover =
      host::ui::make<host::ui::PopoverController>(LMActionFlows::makePopoverImagePicker(sourceType, *this));
  popover->setDelegate(this);
  popover->setPassthroughViews(popoverPassthroughViews());
  host::Rect anchor = rect;
  // The anchor is narrowed by a different amount depending on whether the picker is the first
  // popover or opens above a page.
  anchor.width -= m_popoverInfoStack.empty() ? ANCHOR_NARROWING_FIRST : ANCHOR_NARROWING_ABOVE;
  popover->presentPopoverFromRect(anchor, view, host::ui::POPOVER_ARROW_LEFT, true);
  // The picker shares the pages' stack but adds no history entry, so closing it with
  // clearLastPopover leaves the history as it was.
  addPopoverToStack(*popover, normalisedRectForRect(anchor, view));
  rearrangePopoversWithForce(false, true);
}

void LMPadTabController::imagePickerControllerDidFinishPickingMediaWithInfo(
    host::ui::ImagePickerController&, const host::ui::ImagePickerInfo& info) {
  // Without a usable image nothing happens and the picker stays open.
  if (const host::ui::Ref<host::ui::Image> image = LMActionFlows::pickedImage(info))
    doImagePickerWithImage(*image);
}

// The page below the picker shows again, the row that asked for it let go.
void LMPadTabController::imagePickerControllerDidCancel(host::ui::ImagePickerController&) {
  clearLastPopover();
  clearTopTableSelection();
}

// Without a JPEG the picker stays open.
void LMPadTabController::doImagePickerWithImage(host::ui::Image& image) {
  LMUIDescriptionPtr post = m_flows->uploadPicture(image, m_pendingUrlString.value_or(""));
  if (!post) return;
  // The picker goes first, so that the posted page is shown in the page popover below and not in
  // the picker's.
  clearLastPopover();
  m_flows->showInPlace(std::move(post));
}

// --- Flows shared with the other navigation controllers -------------------------------------

// --- Social page refreshes ---------------------------------------------------------------------

// A tablet refreshes its Twitter settings page, whatever page is shown.
void LMPadTabController::twitterSessionRequiredPageRefresh() {
  m_flows->refreshInPlace(serviceUrl(TWITTER_SETTINGS_PAGE));
}

void LMPadTabController::refreshPageWithUrl(const std::string& url, int32_t viewType) {
  m_flows->refreshInPlace(url, viewType);
}

// --- Dialogs -------------------------------------------------------------------------------------
