// The pull-in overlay itself: its views and geometry, the states and the moves between them, the
// tabs, the banner, rotation, the keyboard and the teardown. Page navigation is
// LMPullTabNavigation.cpp.
#include "LMPullTabViewController.h"

#include "LMDataStore.h"
#include "LMFetchManager.h"
#include "LMImagePickerUnderlay.h"
#include "LMPrivateSession.h"
#include "LMRequestHeaders.h"
#include "LMScreensFetching.h"
#include "LMSessionLog.h"
#include "LMTheming.h"

#include <host/ui/BackKey.h>
#include <host/ui/TableView.h>
#include <host/ui/TextField.h>
#include <host/ui/Window.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <thread>

// The names also steer control: pullTabStateChangeComplete picks the follow-up work by the name a
// move was begun with, so a state move begun under another name gets none.
const char* const LMPullTabViewController::ANIM_EXPAND_TO_CONTRACTED = "pull_expand_0";
const char* const LMPullTabViewController::ANIM_EXPAND_TO_BANNER = "pull_expand_1";
const char* const LMPullTabViewController::ANIM_EXPAND_TO_EXPANDED = "pull_expand_2";
const char* const LMPullTabViewController::ANIM_CONTRACT = "pull_contract";
const char* const LMPullTabViewController::ANIM_DEACTIVATE = "deactivate";
const char* const LMPullTabViewController::ANIM_RESIZE = "resize";
const char* const LMPullTabViewController::ANIM_KEYBOARD = "keyboardDisplay";
const char* const LMPullTabViewController::ANIM_INCOMING_VIEW = "incomingview";

namespace {

const char* const FOREGROUND_ITEM_ID = "foreground";
const char* const FOREGROUND_SKIN_SUFFIX = "_overlay";
const char* const IN_TABBED_VIEW = "inTabbedView";
const double DEACTIVATE_SECONDS = 0.15;
const double RESET_SECONDS = 0.15;
const double RESIZE_SECONDS = 0.1;
const double KEYBOARD_SECONDS = 0.3;
// The most height a phone's page gives up to the keyboard; keyboardSquishAmountForTableView lowers
// it when there is room below the page.
const float KEYBOARD_SQUISH_LANDSCAPE = 81;
const float KEYBOARD_SQUISH_PORTRAIT = 32;

// A scale about the origin followed by a move.
host::AffineTransform scaleThenMove(float sx, float sy, float mx, float my) {
  return host::AffineTransform::makeScale(sx, sy).concat(host::AffineTransform::makeTranslation(mx, my));
}

// The view's bounds made height high, its top edge (as shown through its transform) kept.
void setShownHeight(host::ui::View& view, float height) {
  // Bounds grow and shrink around the centre, so the centre moves by half of the shown change.
  // With a vertical scale of 1, going from 300 to 268 high moves the centre up by 16; with 0.9 it
  // moves by 14.4. Either way the top edge stays put.
  host::Rect bounds = view.bounds();
  const float change = height - bounds.height;
  bounds.height = height;
  const host::Point center = view.center();
  view.setBounds(bounds);
  view.setCenter({center.x, center.y + view.transform().d * change / 2});
}

// Gives nullopt when the item has no string under key, so callers can tell that from an empty one.
std::optional<std::string> stringOf(const host::Dictionary& item, const char* key) {
  const std::string* text = host::Value::lookup(item, key).string();
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

// Whether view is root or lies under it, found by address alone (view may be gone).
bool holdsView(const host::ui::View& root, const host::ui::View* view) {
  if (&root == view) return true;
  for (const host::ui::Ref<host::ui::View>& subview : root.subviews()) {
    if (holdsView(*subview, view)) return true;
  }
  return false;
}

}  // namespace

// --- The overlay view ---------------------------------------------------------------------------

bool LMPullTabView::pointInside(host::Point point, const host::ui::Event* event) const {
  // The overlay takes a touch only where a visible subview does, so its empty area lets touches
  // through to what lies beneath. The strip of the other orientation is hidden and must not catch
  // them either.
  for (const host::ui::Ref<host::ui::View>& subview : subviews()) {
    if (subview->isHidden()) continue;
    if (subview->pointInside(convertPoint(point, subview.get()), event)) return true;
  }
  return false;
}

// --- Creation and teardown ----------------------------------------------------------------------

LMPullTabViewController::LMPullTabViewController(
    LMScreenParts& parts, LMPullTabViewControllerDelegate* delegate, const std::string& landscapeSkinName,
    const std::string& portraitSkinName, host::ui::View* parentView, int edge, int initialState,
    const std::optional<std::string>&, std::optional<host::Dictionary> frameData)
    : LMNavControllerBase(parts),
      m_delegate(delegate),
      m_parentView(parentView),
      m_fromEdge(edge),
      m_initialState(initialState),
      m_portraitPullTabLaunchString(portraitSkinName),
      m_landscapePullTabLaunchString(landscapeSkinName),
      m_frameData(std::move(frameData)) {
  session().observeOrientationNotices(
      this, [this](const host::Notification& notice) { willRotate(notice); },
      [this](const host::Notification& notice) { didRotate(notice); });
  host::NotificationCenter& center = host::NotificationCenter::defaultCenter();
  center.addObserver(this, LMSkinnedView::KEYBOARD_WILL_APPEAR_NOTIFICATION, nullptr,
                     [this](const host::Notification& notice) { keyboardWillAppearNotification(notice); });
  center.addObserver(this, LMSkinnedView::KEYBOARD_WILL_DISAPPEAR_NOTIFICATION, nullptr,
                     [this](const host::Notification& notice) { keyboardWillDisappearNotification(notice); });
  // Asking for the view builds it: the overlay is complete when the creator gets it back.
  if (m_parentView) m_parentView->addSubview(view());
}

LMPullTabViewController::~LMPullTabViewController() {
  // cleanUp comes first: it cancels the timer and gives up the observers and the back key, whose
  // callbacks hold this as a raw pointer.
  cleanUp();
  host::RunLoop::main().cancelPerforms(this);
  if (m_primaryViewController) m_primaryViewController->willDealloc();
  if (m_incomingViewController) m_incomingViewController->willDealloc();
  if (isViewLoaded()) view()->removeFromSuperview();
}

// Runs a second time when a deactivated overlay is destroyed, so a step added here must bear being
// repeated. closeKeyboard has to come before the strips leave the view, because it asks an editing
// view to resign only while it can still find it there.
void LMPullTabViewController::cleanUp() {
  host::ui::BackKey::release(this);
  m_takesBackKey = false;
  closeKeyboard();
  host::NotificationCenter::defaultCenter().removeObserver(this);
  stopObservingLinks();
  cancelBannerStep();
  m_currentUIDescription = nullptr;
  for (host::ui::Ref<host::ui::ImageView>* overlay : {&m_portraitOverlay, &m_landscapeOverlay}) {
    if (*overlay) (*overlay)->removeFromSuperview();
    *overlay = nullptr;
  }
  m_parentView = nullptr;
  m_portraitPullTabLaunchString.reset();
  m_landscapePullTabLaunchString.reset();
  // The delegate is cleared before the strip is let go, so that a strip kept alive elsewhere has
  // no controller to call.
  forEachStrip([](LMSkinnedView& strip) {
    strip.setDelegate(nullptr);
    strip.removeFromSuperview();
  });
  m_portraitPullTabView = nullptr;
  m_landscapePullTabView = nullptr;
  m_portraitSkin.reset();
  m_landscapeSkin.reset();
  for (host::ui::Ref<LMGenericTableViewController>* page :
       {&m_primaryViewController, &m_incomingViewController}) {
    if (!*page) continue;
    (*page)->willDealloc();
    // A page may be the caller of what tore the overlay down: it goes at the end of the turn.
    (*page)->autorelease();
    *page = nullptr;
  }
  m_selectedTabId.reset();
  m_leaderboardId.reset();
  m_frameData.reset();
  if (m_imagePickerPopover) closeImagePicker();
  m_flows->dropHosts();
}

// The animated way only starts the slide: doDeactivation runs when pullTabStateChangeComplete
// hears its end. The other way tears down before it returns.
void LMPullTabViewController::deactivateWithAnimation(bool animated) {
  if (animated)
    changeStateFrom(m_state, STATE_HIDDEN, DEACTIVATE_SECONDS, std::string(ANIM_DEACTIVATE));
  else
    doDeactivation();
}

// The delegate is told last because it may drop the last reference to this controller, and nothing
// may touch a member after that. The view is unset before then, so later rotation notices and the
// destructor find none loaded.
void LMPullTabViewController::doDeactivation() {
  removePrimaryView();
  cleanUp();
  if (isViewLoaded()) {
    view()->removeFromSuperview();
    setView(nullptr);
  }
  if (m_delegate) m_delegate->onPullTabViewControllerDeactivated();
}

// dropPrimaryPage takes away just the page. This also forgets the description, from which
// usePullTabWithPortraitSkin would otherwise fill new strips.
void LMPullTabViewController::removePrimaryView() {
  dropPrimaryPage();
  m_currentUIDescription = nullptr;
}

void LMPullTabViewController::dropPrimaryPage() {
  if (!m_primaryViewController) return;
  // The member is emptied before the page is told to go, so whatever calls back in the meantime
  // finds no primary page. The local reference keeps the page alive until autorelease has taken it
  // over.
  host::ui::Ref<LMGenericTableViewController> leaving = std::exchange(m_primaryViewController, nullptr);
  leaving->view()->removeFromSuperview();
  leaving->willDealloc();
  // The page may be the caller (a failed page going back): it goes at the end of the turn.
  leaving->autorelease();
}

// --- The view ------------------------------------------------------------------------------------

host::Size LMPullTabViewController::overlaySize() const {
  // Sizes are fixed per kind of device and not read from the window. Landscape swaps the sides:
  // 320 by 480 becomes 480 by 320 on a phone, and 768 by 1024 becomes 1024 by 768 on a tablet.
  const bool landscape = sessionIsLandscape();
  const host::Size portrait = session().isRunningOniPad() ? host::Size{768, 1024} : host::Size{320, 480};
  return landscape ? host::Size{portrait.height, portrait.width} : portrait;
}

// Sets bounds rather than the frame, since a frame is measured after the transform and would swap
// its sides under a quarter turn. The centre is left alone; loadView sets it once.
void LMPullTabViewController::placeOverlayView() {
  const host::Size size = overlaySize();
  host::ui::View& overlay = *view();
  overlay.setTransform(session().workaroundTransformForCurrentDeviceOrientation());
  overlay.setBounds({0, 0, size.width, size.height});
}

void LMPullTabViewController::loadView() {
  LMNavControllerBase::loadView();
  // This controller's links reach the dispatcher through its own entry.
  host::NotificationCenter& center = host::NotificationCenter::defaultCenter();
  // A link observer already in place is taken off first, so that one tap is not dispatched twice.
  stopObservingLinks();
  center.addObserver(this, LMTableLink::NOTIFICATION, nullptr,
                     [this](const host::Notification& notice) { listItemSelectedNotification(notice); });

  auto overlay = host::ui::make<LMPullTabView>();
  setView(overlay);
  placeOverlayView();
  const host::Size size = overlaySize();
  // Under a quarter turn this centre does not put the frame at the origin: a 480 by 320 overlay
  // centred on (240, 160) then has a 320 by 480 frame starting at (80, -80). Hence the step that
  // follows.
  overlay->setCenter({size.width / 2, size.height / 2});
  moveFrameOriginToZero(*overlay);
  overlay->setBackgroundColor({1, 1, 1, 0});
  overlay->setAutoresizingMask(host::ui::View::FLEXIBLE_WIDTH | host::ui::View::FLEXIBLE_HEIGHT);
  observeFetchManager();

  // The order matters: this call makes the strips and loads the skins, attachOverlay then puts
  // images on those strips, and findFirstTabUrlAndId reads the portrait skin.
  usePullTabWithPortraitSkin(m_portraitPullTabLaunchString.value_or(""),
                             m_landscapePullTabLaunchString.value_or(""));
  showStripFor(sessionIsLandscape());
  attachOverlay();

  const std::optional<host::Dictionary> firstTab = findFirstTabUrlAndId();
  // Without a tab the overlay stays built but hidden, since nothing below gets to move it out.
  if (!firstTab) {
    LMSessionLog::error("Failed to find Lumen tab overlay data in theme");
    return;
  }
  const std::string tabId = stringOf(*firstTab, "id").value_or("");
  m_selectedTabId = tabId;
  // An overlay that starts open asks for its page here and leaves the strip where it is. Any other
  // start moves the strip out at once, with no page behind it.
  if (m_initialState == STATE_BANNER || m_initialState == STATE_EXPANDED)
    doOpenUrlOnTab(stringOf(*firstTab, "href").value_or(""));
  else
    showPullTab();
  dataStore().logUsageDataForTabActivated(tabId);
}

void LMPullTabViewController::observeFetchManager() {
  // Every notice of the fetch manager, whatever its name.
  host::NotificationCenter::defaultCenter().addObserver(
      this, "", fetchManager().noticeSender(),
      [this](const host::Notification& notice) { fetchUpdateNotification(notice); });
}

// --- Strips ----------------------------------------------------------------------------------------

void LMPullTabViewController::usePullTabWithPortraitSkin(const std::string& portraitSkinName,
                                                         const std::string& landscapeSkinName) {
  // Taken from the current page when its data is there, so that strips rebuilt under an open page
  // carry that page's element. Otherwise they start from an empty one.
  const host::Dictionary element = m_currentUIDescription && m_currentUIDescription->dataAvailable()
                                       ? flatElementOf(*m_currentUIDescription)
                                       : host::Dictionary();
  // The old strips and skins go before the new ones are looked up, so a missing skin leaves no
  // strips rather than the old pair. The foreground images sat on the old strips, so attachOverlay
  // must follow a call of this method.
  forEachStrip([](LMSkinnedView& strip) { strip.removeFromSuperview(); });
  m_portraitPullTabView = nullptr;
  m_landscapePullTabView = nullptr;
  m_portraitSkin.reset();
  m_landscapeSkin.reset();

  LMTheming& theming = this->theming();
  m_portraitSkin = theming.getSkinDescription(portraitSkinName);
  m_landscapeSkin = theming.getSkinDescription(landscapeSkinName);
  if (!m_portraitSkin) {
    LMSessionLog::error("Unable to find Lumen tab overlay portrait skin in theme");
    return;
  }
  if (!m_landscapeSkin) {
    LMSessionLog::error("Unable to find Lumen tab overlay landscape skin in theme");
    return;
  }
  // Both strips exist from here on, one per orientation, and rotation only switches which is
  // shown. Orientation 3 picks the "landscapeleft" frame and 1 the "portrait" one.
  m_landscapePullTabView =
      host::ui::make<LMSkinnedView>(parts(), element, m_landscapeSkin, rectForOrientation(3), nullptr, true);
  m_portraitPullTabView =
      host::ui::make<LMSkinnedView>(parts(), element, m_portraitSkin, rectForOrientation(1), nullptr, true);
  forEachStrip([this](LMSkinnedView& strip) {
    strip.set_badgesEnabled(true);
    strip.setDelegate(this);
    view()->addSubview(&strip);
  });
  showStripFor(sessionIsLandscape());
}

// Reaches the hidden strip as well, which keeps both in the same position and ready to be shown. A
// strip that is missing is skipped, so callers need no check.
void LMPullTabViewController::forEachStrip(const std::function<void(LMSkinnedView&)>& apply) {
  if (m_portraitPullTabView) apply(*m_portraitPullTabView);
  if (m_landscapePullTabView) apply(*m_landscapePullTabView);
}

// Null when that orientation's strip was not made or has been cleaned up.
LMSkinnedView* LMPullTabViewController::visibleStrip() const {
  return sessionIsLandscape() ? m_landscapePullTabView.get() : m_portraitPullTabView.get();
}

void LMPullTabViewController::showStripFor(bool landscape) {
  if (m_portraitPullTabView) m_portraitPullTabView->setHidden(landscape);
  if (m_landscapePullTabView) m_landscapePullTabView->setHidden(!landscape);
}

// Adds to the present transform, so callers pass a change and not a position, and must keep
// m_offset in step. The signs are opposite: for a strip on the bottom edge, m_offset (0, 40) goes
// with a translation of (0, -40), which is 40 up.
void LMPullTabViewController::translateStrips(float dx, float dy) {
  forEachStrip([dx, dy](LMSkinnedView& strip) { strip.setTransform(strip.transform().translated(dx, dy)); });
}

void LMPullTabViewController::attachOverlay() {
  for (const bool portrait : {true, false}) {
    host::ui::Ref<host::ui::ImageView>& overlay = portrait ? m_portraitOverlay : m_landscapeOverlay;
    // The old image is dropped first, so this can be called again. A side without a strip or
    // without an image ends with a null overlay.
    if (overlay) overlay->removeFromSuperview();
    overlay = nullptr;
    LMSkinnedView* strip = portrait ? m_portraitPullTabView.get() : m_landscapePullTabView.get();
    if (!strip) continue;
    overlay = foregroundImageFor(portrait);
    if (overlay) strip->addSubview(overlay);
  }
}

host::ui::Ref<host::ui::ImageView> LMPullTabViewController::foregroundImageFor(bool portrait) {
  // The image is described in a skin of its own, named after the strip's skin: for a strip skin
  // "pull" it is the item "foreground" in "pull_overlay". A missing skin, item, source or image
  // just means no foreground.
  const std::optional<host::Dictionary> item =
      skinItemForId(FOREGROUND_ITEM_ID, portrait, FOREGROUND_SKIN_SUFFIX);
  const std::optional<std::string> source = item ? stringOf(*item, "themesrc") : std::nullopt;
  if (!source) return nullptr;
  host::ui::Ref<host::ui::Image> image = theming().getImageFromPath(*source);
  if (!image) return nullptr;
  auto number = [&item](const char* key) { return float(host::Value::lookup(*item, key).doubleValue()); };
  auto overlay = host::ui::make<host::ui::ImageView>(image);
  overlay->setFrame({number("x"), number("y"), number("w"), number("h")});
  return overlay;
}

std::optional<host::Dictionary> LMPullTabViewController::skinItemForId(
    const std::string& itemId, bool inPortrait, const std::optional<std::string>& suffix) {
  const std::optional<std::string>& name =
      inPortrait ? m_portraitPullTabLaunchString : m_landscapePullTabLaunchString;
  if (!name) return std::nullopt;
  // The found item points into this local skin, so it is returned as a copy.
  const std::optional<host::Dictionary> skin =
      theming().getSkinDescription(*name + suffix.value_or(""), false);
  const host::Dictionary* item = skin ? LMTheming::itemForId(itemId, &*skin) : nullptr;
  return item ? std::optional<host::Dictionary>(*item) : std::nullopt;
}

// The portrait skin decides the first tab in both orientations. The values are passed on as found;
// loadView turns one that is not a string into an empty string.
std::optional<host::Dictionary> LMPullTabViewController::findFirstTabUrlAndId() {
  if (!m_portraitSkin) return std::nullopt;
  const host::Array* items = host::Value::lookup(*m_portraitSkin, "items").array();
  if (!items) return std::nullopt;
  for (const host::Value& entry : *items) {
    const host::Dictionary* item = entry.dictionary();
    if (!item || stringOf(*item, "type") != TAB_ITEM_TYPE) continue;
    return host::Dictionary{{"href", host::Value::lookup(*item, "href")},
                            {"id", host::Value::lookup(*item, "id")}};
  }
  return std::nullopt;
}

// --- Geometry ----------------------------------------------------------------------------------------

bool LMPullTabViewController::sessionIsLandscape() const {
  return isLandscape(session().currentDeviceOrientation());
}

// How far the strip stands out from its resting frame in a given state. Hidden and unknown states
// give 0, which is the frame itself.
float LMPullTabViewController::distanceForState(int state) {
  switch (state) {
    case STATE_CONTRACTED:
      return CONTRACTED_DISTANCE;
    case STATE_BANNER: {
      // With no row to measure yet the banner opens to a waiting distance, and doBannerScroll
      // corrects it once a row is ready.
      if (!m_primaryViewController || !m_primaryViewController->_rowReadyForDisplay())
        return BANNER_WAITING_DISTANCE;
      const float height = getHeightOfCurrentRow();
      // getHeightOfCurrentRow answers EXPANDED_ALONG_LONG_SIDE when there is no such row. That
      // value, or a taller row, is used as the full distance with nothing added.
      return height >= EXPANDED_ALONG_LONG_SIDE ? EXPANDED_ALONG_LONG_SIDE
                                                : height + CONTRACTED_DISTANCE + BANNER_MARGIN;
    }
    case STATE_EXPANDED: {
      const bool landscape = sessionIsLandscape();
      // The strip has the long side to travel when it comes from the top or bottom in portrait, or
      // from the left or right in landscape. A bottom strip thus opens further in portrait than in
      // landscape.
      const bool alongLongSide = ((m_fromEdge == EDGE_BOTTOM || m_fromEdge == EDGE_TOP) && !landscape) ||
                                 ((m_fromEdge == EDGE_RIGHT || m_fromEdge == EDGE_LEFT) && landscape);
      return alongLongSide ? EXPANDED_ALONG_LONG_SIDE : EXPANDED_ALONG_SHORT_SIDE;
    }
    default:
      return 0;
  }
}

// Offsets are subtracted from the strip's position by changeStateFrom, so a positive y brings a
// bottom strip up and a negative one brings a top strip down. An edge that is not listed is
// treated as the left one.
host::Point LMPullTabViewController::offsetForState(int state) {
  const float distance = distanceForState(state);
  switch (m_fromEdge) {
    case EDGE_BOTTOM:
      return {0, distance};
    case EDGE_RIGHT:
      return {distance, 0};
    case EDGE_TOP:
      return {0, -distance};
    default:
      return {-distance, 0};
  }
}

// Where the page sits inside the strip: at rest when inPlace is true, otherwise shifted out
// towards the strip's edge, as with 34 against 354 for a bottom strip in portrait. Along the short
// side the page is squeezed to 0.9 of its height or 0.92 of its width. An orientation that is
// neither portrait nor landscape also gets the squeezed form.
host::AffineTransform LMPullTabViewController::transformForAnimation(bool inPlace) {
  const int orientation = session().currentDeviceOrientation();
  const bool portrait = orientation == 1 || orientation == 2;
  const bool landscape = isLandscape(orientation);
  switch (m_fromEdge) {
    case EDGE_BOTTOM:
      if (portrait) return scaleThenMove(1, 1, 0, inPlace ? 34 : 354);
      return scaleThenMove(1, 0.9f, 0, inPlace ? 16.000004f : 320);
    case EDGE_RIGHT:
      if (landscape) return scaleThenMove(1, 1, inPlace ? 34 : 354, 0);
      return scaleThenMove(0.92f, 1, inPlace ? 15.599995f : 320, 0);
    case EDGE_TOP:
      if (portrait) return scaleThenMove(1, 1, 0, inPlace ? 0 : -354);
      return scaleThenMove(1, 0.9f, 0, inPlace ? -16.000004f : -320);
    case EDGE_LEFT:
      if (landscape) return scaleThenMove(1, 1, inPlace ? 0 : -354, 0);
      return scaleThenMove(0.92f, 1, inPlace ? -20.599995f : -320, 0);
    default:
      return host::AffineTransform::identity();
  }
}

// An orientation outside 2 to 4 falls back to the "portrait" frame.
host::Rect LMPullTabViewController::rectForOrientation(int orientation) {
  const char* name = orientation == 4   ? "landscaperight"
                     : orientation == 3 ? "landscapeleft"
                     : orientation == 2 ? "portraitup"
                                        : "portrait";
  return rectFromThemeFile("", name);
}

host::Rect LMPullTabViewController::rectFromThemeFile(const std::string&,
                                                      const std::string& orientationName) {
  // Frames are listed per kind of device and found by their id. Missing frame data, a missing list
  // or an unknown id gives an empty rectangle, not an error.
  if (!m_frameData) return {};
  const char* framesKey = session().isRunningOniPad() ? "iPadFrames" : "iPhoneFrames";
  const host::Array* frames = host::Value::lookup(*m_frameData, framesKey).array();
  if (!frames) return {};
  for (const host::Value& entry : *frames) {
    const host::Dictionary* item = entry.dictionary();
    if (item && stringOf(*item, "id") == orientationName) return LMTheming::dimensionsFromItem(*item);
  }
  return {};
}

// The page is the same square in both orientations; transformForAnimation does the fitting.
host::Rect LMPullTabViewController::primaryViewRectForOrientation(int) {
  return {0, 0, PAGE_SIDE, PAGE_SIDE};
}

host::ui::View* LMPullTabViewController::primaryView() const {
  return m_primaryViewController ? m_primaryViewController->view() : nullptr;
}

// --- States --------------------------------------------------------------------------------------------

void LMPullTabViewController::showPullTab() {
  // Guarded because changeState is a toggle: called on a strip that is already open, it would
  // close it.
  if (m_state == STATE_HIDDEN) changeState();
}

// Works from whatever state the strip is in. A banner step still waiting finds the state changed
// in doBannerScroll and ends there, and the ANIM_CONTRACT name makes the end of the move forget
// the selected tab.
void LMPullTabViewController::resetLumenPullTabState() {
  changeStateFrom(m_state, STATE_CONTRACTED, RESET_SECONDS, std::string(ANIM_CONTRACT));
}

// The toggle behind tab presses and the back key. Hidden goes to the initial state, contracted
// opens, and banner and expanded both go back to contracted. In two-stage mode contracted opens
// straight to expanded and skips the banner.
void LMPullTabViewController::changeState() {
  switch (m_state) {
    case STATE_HIDDEN:
      switch (m_initialState) {
        case STATE_CONTRACTED:
          changeStateFrom(m_state, STATE_CONTRACTED, 0.1, std::string(ANIM_EXPAND_TO_CONTRACTED));
          return;
        case STATE_BANNER:
          changeStateFrom(m_state, STATE_BANNER, 0.1, std::string(ANIM_EXPAND_TO_BANNER));
          return;
        case STATE_EXPANDED:
          changeStateFrom(m_state, STATE_EXPANDED, 0.5, std::string(ANIM_EXPAND_TO_EXPANDED));
          return;
        default:
          changeStateFrom(m_state, m_initialState, 0.1, std::nullopt);
          return;
      }
    case STATE_CONTRACTED:
      if (m_twoStageMode) {
        changeStateFrom(m_state, STATE_EXPANDED, 0.5, std::string(ANIM_EXPAND_TO_EXPANDED));
      } else {
        // Reset before the move, because the banner's distance is worked out from the height of
        // the current row.
        m_currentBannerRow = 0;
        changeStateFrom(m_state, STATE_BANNER, 0.1, std::string(ANIM_EXPAND_TO_BANNER));
      }
      return;
    case STATE_BANNER:
      endBannerScroll();
      changeStateFrom(m_state, STATE_CONTRACTED, 0.1, std::string(ANIM_CONTRACT));
      return;
    case STATE_EXPANDED:
      // Has to come before the move: it leaves the keyboard's shift in m_offset, and the move then
      // takes that shift back together with the rest.
      closeKeyboard();
      changeStateFrom(m_state, STATE_CONTRACTED, 0.5, std::string(ANIM_CONTRACT));
      return;
    default:
      return;
  }
}

// Each move is named by a number of its own rather than by its controller's address, which a
// controller made after it went may have taken.
class LMPullTabViewController::StateMoveEnds : public host::ui::AnimationDelegate {
 public:
  // The context of a move of controller.
  void* add(LMPullTabViewController& controller) {
    // Counting starts at 1, so the context of a move is not null. The watch is stored with the
    // pointer, to tell later whether the controller still lives.
    m_moves.emplace(++m_lastMove, Move{&controller, controller.m_lifeToken.watch()});
    return reinterpret_cast<void*>(m_lastMove);
  }
  void animationDidStop(const std::string& name, bool finished, void* context) override {
    const auto found = m_moves.find(reinterpret_cast<uintptr_t>(context));
    if (found == m_moves.end()) return;
    // Copied and erased before the call, since the controller may begin another move, which adds
    // to this map, or may be destroyed during it. The raw pointer is used only after the watch has
    // confirmed that the controller is alive.
    const Move move = found->second;
    m_moves.erase(found);
    if (move.watch.alive()) move.controller->pullTabStateChangeComplete(name, finished, context);
  }

 private:
  struct Move {
    LMPullTabViewController* controller;
    host::LifeToken::Watch watch;
  };
  std::map<uintptr_t, Move> m_moves;  // begun, their ends not heard yet
  uintptr_t m_lastMove = 0;
};

LMPullTabViewController::StateMoveEnds& LMPullTabViewController::stateMoveEnds() {
  // One object serves all controllers and lasts as long as the program, which lets it hear an end
  // after the controller has gone.
  static StateMoveEnds ends;
  return ends;
}

void LMPullTabViewController::changeStateFrom(int, int toState, double duration,
                                              const std::optional<std::string>& animRef) {
  // The move is relative to m_offset, so whatever is in there, a keyboard shift included, is made
  // up for. Going from (0, 484) to (0, 40) gives dy = -444, and the strips are translated down by
  // 444.
  const host::Point target = offsetForState(toState);
  const float dx = target.x - m_offset.x;
  const float dy = target.y - m_offset.y;
  m_offset = target;
  // State and offset take their new values when the move starts, not when it ends. A press in the
  // middle of a slide therefore acts on the state the strip is heading for.
  m_state = toState;
  takeBackKeyWhileOpen();

  // The end is heard through a stand-in that outlives the controller: a move may still end after
  // the overlay went.
  StateMoveEnds& ends = stateMoveEnds();
  host::ui::Animation::begin(animRef.value_or(""), ends.add(*this));
  host::ui::Animation::setDelegate(&ends);
  host::ui::Animation::setDuration(duration);
  translateStrips(-dx, -dy);
  // Set between begin and commit, so the page settles into its resting place in the same animation
  // as the strips. The banner sets its own transform after its move has ended.
  if (animRef == ANIM_EXPAND_TO_EXPANDED && primaryView())
    primaryView()->setTransform(transformForAnimation(true));
  host::ui::Animation::commit();
  // The picture of the selected tab depends on m_state, so both strips must be drawn again after
  // the change.
  forEachStrip([](LMSkinnedView& strip) { strip.setNeedsDisplay(); });
}

// The follow-up runs whether or not the animation finished, so an interrupted deactivation still
// tears the overlay down. Banner stepping waits for this point so that it does not resize a strip
// that is still sliding.
void LMPullTabViewController::pullTabStateChangeComplete(const std::string& animRef, bool, void*) {
  if (animRef == ANIM_EXPAND_TO_BANNER) {
    initBannerScroll();
    scheduleBannerStep();
  } else if (animRef == ANIM_CONTRACT) {
    // With no tab selected, the next press on the same tab gets past the check in
    // skinnedViewButtonPressedWithId and loads its page afresh.
    m_selectedTabId.reset();
  } else if (animRef == ANIM_DEACTIVATE) {
    doDeactivation();
  }
}

// Taken once as the strip opens, so that what opens over it later (a sign-in page, a picker)
// stays in front.
void LMPullTabViewController::takeBackKeyWhileOpen() {
  const bool open = m_state == STATE_EXPANDED || m_state == STATE_BANNER;
  // Going between banner and expanded changes nothing here, so the key keeps its place in the
  // order.
  if (open == m_takesBackKey) return;
  m_takesBackKey = open;
  if (open)
    host::ui::BackKey::take(this, [this] { return goBack(); });
  else
    host::ui::BackKey::release(this);
}

bool LMPullTabViewController::goBack() {
  // While a tab's page is on its way the key is taken and does nothing, as a tab press would.
  if (m_backgroundThreadRunning) return true;
  // An expanded strip first goes back through its pages. On the last one, or in the banner, the
  // key contracts the strip instead.
  if (m_state == STATE_EXPANDED && urlHistoryCount() >= 2)
    popViewWithAnimation(ANIMATION_NONE);
  else
    changeState();
  return true;
}

// --- Tabs
// ---------------------------------------------------------------------------------------------------

void LMPullTabViewController::skinnedViewButtonPressedWithId(LMSkinnedView& strip, const std::string& itemId,
                                                             const std::string& itemType,
                                                             const std::optional<std::string>& themeUrl) {
  // Among items that are not tabs only the back button does anything, and it needs an earlier page
  // to return to.
  if (itemType != TAB_ITEM_TYPE) {
    if (itemId == BACK_BUTTON_ID && urlHistoryCount() >= 2) popViewWithAnimation(ANIMATION_NONE);
    return;
  }
  // Another tab of an open strip only changes the page; every other press moves the strip.
  const bool otherTabOfOpenStrip =
      m_selectedTabId && *m_selectedTabId != itemId && m_state != STATE_CONTRACTED;
  if (!otherTabOfOpenStrip) {
    // Removed and added again, so there is a single observer of the fetch manager however often
    // the strip is moved.
    host::NotificationCenter::defaultCenter().removeObserver(this, "", fetchManager().noticeSender());
    observeFetchManager();
    changeState();
  }
  // The tab's first page is already showing, so it is kept. A count of 0, as on the first press
  // after a contracted start, goes on and loads the page.
  if (m_selectedTabId == itemId && urlHistoryCount() == 1) return;
  // m_state is read after changeState, so this catches the press that has just closed the strip. A
  // press that opened it continues and loads the page.
  if (m_state == STATE_CONTRACTED) return;

  strip.setNeedsDisplay();
  // Set on both strips, so the same tab is marked after a rotation.
  forEachStrip([&itemId](LMSkinnedView& each) { each.setDepressedButton(itemId); });
  m_selectedTabId = itemId;
  // Emptied before the new page opens, so that going back cannot lead into the pages of the tab
  // just left.
  emptyUrlHistory();
  emptyFormModelHeap();
  doOpenUrlOnTab(themeUrl.value_or(""));
  dataStore().logUsageDataForTabActivated(itemId);
}

std::optional<std::string> LMPullTabViewController::normalImageForTabOrButton(const host::Dictionary& item,
                                                                              const std::string& itemId) {
  // With no tab selected the ids differ, so the plain image is used. The selected tab instead
  // shows what a press would do: expand while the strip is contracted, contract otherwise.
  if (itemId != m_selectedTabId) return stringOf(item, "image");
  return stringOf(item, m_state == STATE_CONTRACTED ? "expandimage" : "contractimage");
}

std::optional<std::string> LMPullTabViewController::depressedImageForTabOrButton(const host::Dictionary&,
                                                                                 const std::string&) {
  return std::nullopt;
}

// --- Banner -----------------------------------------------------------------------------------------------

void LMPullTabViewController::initBannerScroll() {
  m_currentBannerRow = 0;
  cancelBannerStep();
  setHeightAndTransformForBanner();
}

void LMPullTabViewController::endBannerScroll() {
  m_currentBannerRow = 0;
  cancelBannerStep();
}

void LMPullTabViewController::scheduleBannerStep() {
  cancelBannerStep();
  // One shot per step, with doBannerScroll arming the next, so two steps cannot overlap. The id is
  // cleared first because this timer is spent and must not be cancelled later. The callback holds
  // this, which is why cleanUp cancels a waiting step.
  m_bannerStepTimer = host::RunLoop::main().addTimer(int64_t(BANNER_STEP_SECONDS * 1e6), false, [this] {
    m_bannerStepTimer = 0;
    doBannerScroll();
  });
}

void LMPullTabViewController::cancelBannerStep() {
  if (!m_bannerStepTimer) return;
  host::RunLoop::main().cancelTimer(m_bannerStepTimer);
  m_bannerStepTimer = 0;
}

void LMPullTabViewController::setHeightAndTransformForBanner() {
  host::ui::View* page = primaryView();
  if (!page) return;
  const host::Rect area = primaryViewRectForOrientation(session().currentDeviceOrientation());
  const float height = getHeightOfCurrentRow();
  // The transform is taken off before the frame is set, because a frame set under a scale would be
  // converted through it and give other bounds.
  page->setTransform(host::AffineTransform::identity());
  page->setFrame({area.x, area.y, area.width, height});
  page->setTransform(scaleThenMove(BANNER_WIDTH_SCALE, 1, 0, BANNER_ROW_TOP));
}

// Without a page, a section or such a row it answers the full expanded distance, which
// distanceForState uses as it is. Only the first section is looked at.
float LMPullTabViewController::getHeightOfCurrentRow() {
  if (!m_primaryViewController) return EXPANDED_ALONG_LONG_SIDE;
  host::ui::TableView& table = *m_primaryViewController->tableView();
  if (table.numberOfSections() == 0 || m_currentBannerRow >= table.numberOfRows(0))
    return EXPANDED_ALONG_LONG_SIDE;
  return table.rectForRow({0, m_currentBannerRow}).height;
}

void LMPullTabViewController::doBannerScroll() {
  // Returning without a new timer ends the chain of steps once the strip has left the banner.
  if (m_state != STATE_BANNER) return;
  if (m_primaryViewController) {
    const LMUIDescriptionPtr& page = m_primaryViewController->_currentUIDescription();
    const int rows = page ? page->itemsInGroup(0) : 0;
    // Wraps after the last row: three rows go 0, 1, 2, 0. With no rows the index stays at 0. The
    // fetch below is skipped on the last row, since the row that follows it is the first, which
    // the banner began with.
    if (++m_currentBannerRow >= rows) m_currentBannerRow = 0;
    // The next row's picture is fetched a step ahead, so that it is there when the row shows.
    if (page && m_currentBannerRow + 1 < rows)
      LMUIDescription::prefetchImageUrl(
          fetchManager(), page->elementForItem(m_currentBannerRow + 1, 0)["image"], m_currentBannerRow + 1);
    // While the page is not ready nothing moves, but the row has already advanced and the timer
    // goes on, so the next step tries the row after it.
    if (m_primaryViewController->_rowReadyForDisplay()) {
      const float height = getHeightOfCurrentRow();
      setHeightAndTransformForBanner();
      m_primaryViewController->tableView()->scrollToRow({0, m_currentBannerRow},
                                                        host::ui::TableView::SCROLL_TOP, true);
      // The strips move by the difference between the distance this row needs and the present one.
      // If rows of 60 and 80 follow each other, the offset grows by 20 and the strips go up by 20.
      // It also brings a banner from the waiting distance to that of its row.
      const float change = height + BANNER_MARGIN + CONTRACTED_DISTANCE - m_offset.y;
      m_offset.y += change;
      host::ui::Animation::begin(ANIM_RESIZE);
      host::ui::Animation::setDuration(RESIZE_SECONDS);
      translateStrips(0, -change);
      host::ui::Animation::commit();
    }
  }
  // Armed even when there was no page or no ready row, so the banner starts by itself once one
  // arrives.
  scheduleBannerStep();
}

// --- Rotation -------------------------------------------------------------------------------------------

bool LMPullTabViewController::shouldAutorotateToInterfaceOrientation(host::InterfaceOrientation orientation) {
  // An empty list means that no orientation is locked out; otherwise just the listed ones are
  // allowed.
  const std::vector<int>& locks = session().deviceOrientationLockList();
  return locks.empty() || std::find(locks.begin(), locks.end(), int(orientation)) != locks.end();
}

void LMPullTabViewController::willRotate(const host::Notification&) {
  if (!isViewLoaded()) return;
  view()->setTransform(session().workaroundTransformForCurrentDeviceOrientation());
  view()->setHidden(true);
  // The strips are not moved back here: didRotate places them anew from the state, without the
  // keyboard's shift. With the shift at zero, a keyboard that goes away later does not take it off
  // a second time.
  m_keyboardViewOffset = {0, 0};
  if (m_imagePickerPopover) closeImagePicker();
}

void LMPullTabViewController::didRotate(const host::Notification&) {
  if (!isViewLoaded()) return;
  view()->setHidden(false);
  const bool landscape = sessionIsLandscape();
  showStripFor(landscape);
  LMSkinnedView* strip = landscape ? m_landscapePullTabView.get() : m_portraitPullTabView.get();
  // There is one page view for two strips, so it moves to the strip now shown. Index 0 puts it
  // beneath the strip's other subviews, such as the foreground image.
  if (host::ui::View* page = primaryView(); page && strip) strip->insertSubview(page, 0);
  placeOverlayView();

  // Cleared because translateStrips adds to what is there, and the call below passes the whole
  // offset instead of a change.
  forEachStrip([](LMSkinnedView& each) { each.setTransform(host::AffineTransform::identity()); });
  const host::Point target = offsetForState(m_state);
  // The change is cut to whole units, so the offset keeps its old fraction and may end up to one
  // unit off the target. From 340.5 to a target of 300 the change of -40.5 becomes -40, which
  // gives 300.5.
  m_offset.x += std::trunc(target.x - m_offset.x);
  m_offset.y += std::trunc(target.y - m_offset.y);
  translateStrips(-m_offset.x, -m_offset.y);
  if (host::ui::View* page = primaryView()) page->setTransform(transformForAnimation(true));
}

// --- Keyboard ---------------------------------------------------------------------------------------------

namespace {

// How far the strip moves up while the keyboard is out.
float keyboardShift(bool tablet, int edge, bool landscape) {
  // On a phone the shift is the same for all edges. On a tablet it depends on the edge, and a
  // strip from the top does not move at all.
  if (!tablet) return landscape ? 81 : 130;
  switch (edge) {
    case LMPullTabViewController::EDGE_BOTTOM:
      return landscape ? 350 : 262;
    case LMPullTabViewController::EDGE_RIGHT:
    case LMPullTabViewController::EDGE_LEFT:
      return landscape ? 125 : 0;
    default:
      return 0;
  }
}

}  // namespace

void LMPullTabViewController::keyboardWillAppearNotification(const host::Notification& notification) {
  // The other states are left alone, so a banner or contracted strip does not jump when a keyboard
  // comes out.
  if (m_state != STATE_EXPANDED) return;
  // The cast relies on the notice being posted with the edited LMSkinnedView as its sender. The
  // pointer is not owned, and closeKeyboard checks that the view is still in the overlay before
  // using it.
  m_currentEditingItem = static_cast<LMSkinnedView*>(const_cast<void*>(notification.sender));
  const host::Point shift{0, keyboardShift(session().isRunningOniPad(), m_fromEdge, sessionIsLandscape())};
  // Kept apart from m_offset as well as added to it, so that exactly this part can be taken out
  // again when the keyboard leaves.
  m_keyboardViewOffset = shift;
  m_offset = {m_offset.x + shift.x, m_offset.y + shift.y};

  host::ui::Animation::begin(ANIM_KEYBOARD);
  host::ui::Animation::setBeginsFromCurrentState(true);
  host::ui::Animation::setDuration(KEYBOARD_SECONDS);
  translateStrips(-shift.x, -shift.y);
  // Measured after the strips have moved up, because it depends on where the page's bottom now
  // lies in the window. The amount is kept so that the page can get the same height back.
  m_keyboardSquishAmount = keyboardSquishAmountForTableView();
  if (host::ui::View* page = primaryView())
    setShownHeight(*page, page->bounds().height - m_keyboardSquishAmount);
  host::ui::Animation::commit();

  const host::Value& row = notification.info("row");
  const host::Value& section = notification.info("section");
  // A notice without a row and section, or one that comes when there is no page, moves the strip
  // and does not scroll.
  if (!m_primaryViewController || row.isNull() || section.isNull()) return;
  const host::ui::IndexPath path{int(section.integerValue()), int(row.integerValue())};
  m_primaryViewController->tableView()->scrollToRow(path, host::ui::TableView::SCROLL_NONE, true);
}

void LMPullTabViewController::keyboardWillDisappearNotification(const host::Notification&) {
  // closeKeyboard empties the editing item before it asks the field to resign, so a notice caused
  // by that stops here and the strips are not moved back twice.
  if (m_state != STATE_EXPANDED || !m_currentEditingItem) return;
  m_currentEditingItem = nullptr;
  const host::Point shift = std::exchange(m_keyboardViewOffset, host::Point{0, 0});
  m_offset = {m_offset.x - shift.x, m_offset.y - shift.y};

  host::ui::Animation::begin(ANIM_KEYBOARD);
  host::ui::Animation::setDuration(KEYBOARD_SECONDS);
  translateStrips(shift.x, shift.y);
  if (host::ui::View* page = primaryView())
    setShownHeight(*page, page->bounds().height + m_keyboardSquishAmount);
  host::ui::Animation::commit();
}

void LMPullTabViewController::closeKeyboard() {
  // No shift means there is no keyboard to close. Otherwise a state move or the teardown must
  // follow: on a phone in portrait m_offset still holds the keyboard's 130, and it is the next
  // changeStateFrom that removes it.
  if (m_keyboardViewOffset.x <= 0 && m_keyboardViewOffset.y <= 0) return;
  // The offset keeps the keyboard's part: the next move takes the strips back with it.
  m_keyboardViewOffset = {0, 0};
  LMSkinnedView* editing = std::exchange(m_currentEditingItem, nullptr);
  // The editing view is not held: it is asked only while it is still in the overlay.
  if (!editing || !isViewLoaded() || !holdsView(*view(), editing)) return;
  if (editing->textField()) editing->textField()->resignFirstResponder();
}

float LMPullTabViewController::keyboardSquishAmountForTableView() {
  host::ui::View* page = primaryView();
  if (session().isRunningOniPad() || !page) return 0;
  const host::Rect bounds = page->bounds();
  // Starts at the middle of the page's bottom edge, in the window's coordinates. A page without a
  // window counts as outside it and so gives up the full amount.
  host::Point probe = page->convertPoint({bounds.x + bounds.width / 2, bounds.y + bounds.height}, nullptr);
  const host::ui::View* window = page->window();
  auto inWindow = [window](host::Point point) { return window && window->bounds().contains(point); };
  // How far below the page the window goes, in steps of growing size.
  float last = -5;
  if (inWindow(probe)) {
    float step = 0;
    do {
      step += 5;
      probe.y += step;
    } while (inWindow(probe));
    // This is the size of the last step that stayed inside, not the sum of the steps. With 40
    // units of room the probe is inside at 5, 15 and 30 and outside at 50, so step is 20 and last
    // is 15.
    last = step - 5;
  }
  const float most = sessionIsLandscape() ? KEYBOARD_SQUISH_LANDSCAPE : KEYBOARD_SQUISH_PORTRAIT;
  // Continuing that example, a phone in portrait gives up 32 - 15 = 17. A page whose bottom is
  // already outside has last at -5 and gives up the whole 32, not 37. With much room the
  // difference turns negative and becomes 0.
  return std::max(0.0f, std::min(most - last, most));
}

// --- Shared by both halves ---------------------------------------------------------------------------

std::string LMPullTabViewController::pageUrlForPath(const std::string& path) const {
  // If no address can be built this way, base and path are simply joined, and the request then
  // goes without the inTabbedView mark.
  return LMRequestHeaders::urlStringUsingDomain(session().serviceBaseUrl(), path, {{IN_TABBED_VIEW, "1"}})
      .value_or(session().serviceBaseUrl() + path);
}
