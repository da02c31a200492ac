/*
 * Shows one service page as a table and turns taps, swipes, dialog answers and redirects into link
 * notifications or calls on the navigation controller. Page data is there at creation or comes
 * with a later fetch notice; both paths filter the elements and add the back bar before rows are
 * drawn. A chosen link goes through openUrlString, which gathers its details, and leaves after a
 * short delay as a notification with this controller as sender. Timers, queued calls and observers
 * capture the controller, so the destructor cancels them.
 */
#include "LMGenericTableViewController.h"

#include "LMClientSettings.h"
#include "LMDataStore.h"
#include "LMFetchManager.h"
#include "LMLoginHandler.h"
#include "LMPrivateSession.h"
#include "LMScreensFetching.h"
#include "LMSessionForms.h"
#include "LMSessionLog.h"
#include "LMSkinnedTableViewCell.h"
#include "LMTabLoadingView.h"
#include "LMTheming.h"
#include "LMUIDescription.h"

#include <host/Text.h>
#include <host/ui/ImagePickerController.h>

#include <algorithm>
#include <set>

using host::Dictionary;
using host::Notification;
using host::Value;
using host::ui::IndexPath;
using host::ui::Ref;
using host::ui::TableView;

void LMEventButton::touchesBegan(const host::ui::TouchSet& touches, host::ui::Event* event) {
  // Kept before the base class runs, because the button's actions fire inside that call and
  // do_dimmingButton reads the event from there.
  m_lastBeganEvent = event;
  host::ui::Button::touchesBegan(touches, event);
}

void LMEventButton::touchesEnded(const host::ui::TouchSet& touches, host::ui::Event* event) {
  m_lastEndedEvent = event;
  host::ui::Button::touchesEnded(touches, event);
  // The actions have read them. An event holds its touches and a touch this button: kept, they
  // would keep each other for good.
  m_lastBeganEvent = nullptr;
  m_lastEndedEvent = nullptr;
}

namespace {

const int32_t PREFETCH_BASE_PRIORITY = 100;
const char* const BACK_BAR_TYPE = "back_bar";

// Never destroyed: the last controllers can be let go by other objects' destructors at exit.
std::set<const LMGenericTableViewController*>& liveControllers() {
  static auto* controllers = new std::set<const LMGenericTableViewController*>;
  return *controllers;
}

// The dialog for a page that did not arrive: no service at all, a service that answered without
// the page (a missing page, for one), or no answer.
std::shared_ptr<LMUIDescription> dialogForMissingPage(const LMClientSettings& settings,
                                                      const host::Dictionary& fetchInfo) {
  // Tested first, since without a service the transfer status has nothing to tell.
  if (!settings.hasService()) return LMTheming::uiDescriptionForNoService();
  const int64_t transfer = Value::lookup(fetchInfo, LMFetchManager::TRANSFER_STATUS_KEY).integerValue();
  const bool refused = transfer == LMAbstractServerData::NETWORK_OP_REFUSED ||
                       transfer == LMAbstractServerData::NETWORK_OP_NOT_FOUND;
  return refused ? LMTheming::uiDescriptionForPageUnavailable() : LMTheming::uiDescriptionForNoConnection();
}

std::optional<std::string> optionalString(const Value& value) {
  // Keeps a missing string apart from an empty one, which a plain std::string result could not do.
  const std::string* text = value.string();
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

host::ui::ImagePickerController::SourceType imageSourceOfFormId(const std::string& formId) {
  if (formId == "imagesubmitcamera") return host::ui::ImagePickerController::SOURCE_CAMERA;
  if (formId == "imagesubmitalbum") return host::ui::ImagePickerController::SOURCE_SAVED_PHOTOS_ALBUM;
  // \"imagesubmitlibrary\" and unknown ids both end here, so callers test the id with
  // isImageSubmitFormId first.
  return host::ui::ImagePickerController::SOURCE_PHOTO_LIBRARY;
}

bool isImageSubmitFormId(const std::string& formId) {
  return formId == "imagesubmitlibrary" || formId == "imagesubmitcamera" || formId == "imagesubmitalbum";
}

}  // namespace

// --- Creation ---------------------------------------------------------------------------------

LMFetchManagerLink& LMGenericTableViewController::fetchManager() const {
  return LMScreensFetching::fetchManager(m_parts.sessionLinks());
}

LMGenericTableViewController::LMGenericTableViewController(LMScreenParts& parts) : m_parts(parts) {
  // Enters the controller in the set that fromSender searches; the destructor takes it out again.
  liveControllers().insert(this);
  setTitle("Shouldn't See This");
  TableView* table = tableView();
  table->setAutoresizingMask(host::ui::View::FLEXIBLE_WIDTH | host::ui::View::FLEXIBLE_HEIGHT);
  table->setContentMode(host::ui::View::CONTENT_MODE_REDRAW);
  LMTheming& theme = m_parts.theming();
  table->setBackgroundColor(theme.getMasterConfigTableBackgroundColour());
  table->setSeparatorStyle(theme.getMasterConfigTableSeparatorStyle() ? TableView::SEPARATOR_SINGLE_LINE
                                                                      : TableView::SEPARATOR_NONE);
  table->setSeparatorColor(theme.getMasterConfigTableItemSeparatorColor());
  table->setSectionHeaderHeight(float(theme.getMasterConfigTableHeaderHeight()));
}

LMGenericTableViewController::LMGenericTableViewController(
    LMScreenParts& parts, LMUIDescriptionPtr description, LMFormModel formModel,
    LMMainNavControllerInterface* navController, std::optional<std::string> progressSkin,
    std::optional<std::string> progressSkinNoBack, bool backBar)
    : LMGenericTableViewController(parts) {
  m_currentUIDescription = std::move(description);
  m_formModel = std::move(formModel);
  m_navController = navController;
  m_progressSkin = std::move(progressSkin);
  m_progressSkinNoBack = std::move(progressSkinNoBack);
  m_shouldHaveBackBar = backBar;
  // Without a description the controller stays an empty table with one section and no rows, and it
  // observes and fetches nothing.
  if (!m_currentUIDescription) return;
  LMUIDescription& page = *m_currentUIDescription;

  // The observer has to be in place before the page is queued below, because a transfer that
  // cannot start is announced inside the queuing call.
  auto& center = host::NotificationCenter::defaultCenter();
  center.removeObserver(this);
  center.addObserver(this, page._url(), fetchManager().noticeSender(),
                     [this](const Notification& notification) { fetchUpdateNotification(notification); });

  if (page.dataAvailable()) {
    // Filtering comes before prefetching, so that the prefetch works on the page without the
    // elements this device cannot use.
    prepareArrivedPage(page);
    page.queuePrefetchItemsWithBasePriority(fetchManager(), PREFETCH_BASE_PRIORITY);
    // After the creator's own code, which may still ask for the image URLs.
    host::RunLoop::main().perform([this] { doCheckPrefetchImageUrls(); }, this);
    LMPlayerLink* player = m_parts.sessionLinks().player;
    if (page.isCacheControlUpdatePlayerData() && player) player->updatePlayerInfo();
    if (page.isCacheControlSwitchedUser()) m_parts.loginHandler().userWasSwitched();
    // A mutable page may change on the service, so it is asked for again after the refresh delay
    // even though its data is already here.
    if (page.isCacheControlMutable()) startRefreshTimerForUIDescription(m_currentUIDescription);
  } else {
    // Shown before the fetch is queued: a failure announced inside that call takes the indicator
    // away, and in the other order it would be put up afterwards and stay.
    showProgressIndicator();
    fetchManager().queueServerData(m_currentUIDescription, LMFetchManager::PRIORITY_PAGE, 0);
  }
  setTitle(page.viewTitle().stringValue());
  tableView()->setIndicatorStyle(
      host::ui::ScrollView::IndicatorStyle(m_parts.theming().getMasterConfigScrollIndicatorStyle()));
  if (m_parts.session().isRunningOniPad()) initGestureHandling();
  // Followed on a later turn, once the creator has finished setting up the new controller. A page
  // fetched later has its redirect followed at once in showArrivedPage.
  const Value redirect = page.uiElementForRedirect();
  if (!redirect.isNull())
    host::RunLoop::main().perform([this, redirect] { handleRedirectElement(redirect); }, this);
}

LMGenericTableViewController::~LMGenericTableViewController() {
  liveControllers().erase(this);
  cancelRefreshTimer();
  // Links still waiting for their delay are dropped with the page, since their actions capture
  // this.
  for (host::RunLoop::TimerId timer : m_linkTimers) host::RunLoop::main().cancelTimer(timer);
  // Covers the queued image prefetch and redirect calls, which were registered with this as their
  // owner.
  host::RunLoop::main().cancelPerforms(this);
  // One call ends both the page's observer and those doCheckPrefetchImageUrls added for single
  // images.
  host::NotificationCenter::defaultCenter().removeObserver(this);
  // Asking for the view would load it, so an unloaded one is left alone.
  if (isViewLoaded()) view()->removeFromSuperview();
  removeProgressIndicator();
  removeTabLoadingView();
  // The dialog names this page as its delegate, so it is detached before the page is gone.
  closeDialog();
}

LMGenericTableViewController* LMGenericTableViewController::fromSender(const void* sender) {
  auto& live = liveControllers();
  // The pointer serves purely as a search key and is not followed, so the sender of an old notice
  // or an object of another kind gives null. It must have been made from an
  // LMGenericTableViewController pointer, as postLinkNotification does, for the addresses to
  // match.
  const auto found = live.find(static_cast<const LMGenericTableViewController*>(sender));
  return found == live.end() ? nullptr : const_cast<LMGenericTableViewController*>(*found);
}

void LMGenericTableViewController::prepareArrivedPage(LMUIDescription& page) {
  // Both callers make sure the data has arrived first. The bar becomes the first row, which
  // cellForRow and rowsAboveHeader count on.
  removeUnsupportedElementsFromUiDescription(page);
  if (m_shouldHaveBackBar) LMTheming::addBackButtonBarToUiDescription(&page);
}

// --- Table ------------------------------------------------------------------------------------

bool LMGenericTableViewController::hasData() const {
  return m_currentUIDescription && m_currentUIDescription->dataAvailable();
}

int LMGenericTableViewController::numberOfSections(TableView&) {
  // The table keeps at least one section, also for a page with no groups: 0 groups give 1, 3
  // groups give 3.
  return m_currentUIDescription ? std::max(1, m_currentUIDescription->numberOfGroups()) : 1;
}

int LMGenericTableViewController::numberOfRows(TableView&, int section) {
  return m_currentUIDescription ? m_currentUIDescription->itemsInGroup(section) : 0;
}

std::string LMGenericTableViewController::titleForHeader(TableView&, int section) {
  return m_currentUIDescription ? m_currentUIDescription->titleForGroup(section).stringValue()
                                : std::string();
}

int LMGenericTableViewController::rowsAboveHeader(TableView&, int section) {
  // A back bar leading the first section belongs above that section's title, so one row goes
  // before the header. The data test comes first because the element is looked up in the page.
  const bool ledByBackBar = section == 0 && hasData() &&
                            m_currentUIDescription->elementTypeForItem(0, 0).stringValue() == BACK_BAR_TYPE;
  return ledByBackBar ? 1 : 0;
}

Dictionary LMGenericTableViewController::elementAt(IndexPath path) const {
  // Needs a current description, which the callers check through hasData(). An element that is no
  // dictionary becomes an empty one, so the drawing code has one kind to deal with.
  const Value element = m_currentUIDescription->elementForItem(path.row, path.section);
  return element.dictionary() ? *element.dictionary() : Dictionary();
}

Ref<host::ui::TableViewCell> LMGenericTableViewController::cellForRow(TableView& table, IndexPath path) {
  // A row that cannot be drawn gets an empty cell.
  if (!hasData()) return host::ui::make<host::ui::TableViewCell>(std::string());
  const LMUIDescription& page = *m_currentUIDescription;
  // The element type names the skin and also serves as the reuse identifier, so a cell taken from
  // the table's pool already wears the right skin and needs just new content.
  const std::string type = page.elementTypeForItem(path.row, path.section).stringValue();
  const bool shouldCache = page.isCacheControlInitial();
  Dictionary element = elementAt(path);
  Ref<host::ui::TableViewCell> cell = table.dequeueReusableCell(type);
  // Casting a null cell gives null too, so an empty pool and a cell of another class both lead to
  // a new cell.
  auto* skinnedCell = dynamic_cast<LMSkinnedTableViewCell*>(cell.get());
  if (skinnedCell) {
    skinnedCell->updateWithUIElement(element, m_formModel.get(), shouldCache);
  } else {
    const std::optional<Dictionary> skin = m_parts.theming().getSkinDescription(type);
    if (!skin) return host::ui::make<host::ui::TableViewCell>(std::string());
    const Ref<LMSkinnedTableViewCell> made = host::ui::make<LMSkinnedTableViewCell>(
        m_parts, element, skin, type, m_formModel.get(), shouldCache, this);
    skinnedCell = made.get();
    cell = made;
  }
  // Done for reused cells as well, which still carry the path of the row they showed before.
  skinnedCell->setIndexPath(path);
  // Attached again on each pass, so that a back bar shown by a reused cell also reports its button
  // here.
  if (m_shouldHaveBackBar && path == IndexPath{0, 0}) addBackButtonObserverToCell(*skinnedCell, element);
  return cell;
}

float LMGenericTableViewController::heightForRow(TableView& table, IndexPath path) {
  // The height is taken from the first source that has one: the measured cell of a stretchy skin,
  // the skin's background, then the table's default.
  if (!hasData()) return table.rowHeight();
  const std::string type = m_currentUIDescription->elementTypeForItem(path.row, path.section).stringValue();
  const std::optional<Dictionary> skin = m_parts.theming().getSkinDescription(type, false);
  if (!skin) return table.rowHeight();
  // The height of a stretchy row depends on its content, so a cell is built purely for measuring,
  // without a form model or a reuse type, and dropped again.
  if (LMTheming::itemIsStretchy(*skin)) {
    auto measuring =
        host::ui::make<LMSkinnedTableViewCell>(m_parts, elementAt(path), skin, "", nullptr, false, this);
    const float height = measuring->determineHeightForRow();
    // A measurement of zero or less is not used: a stretchy row measuring 0 with a background 60
    // high gets 60.
    if (height > 0) return height;
  }
  const Dictionary* background = LMTheming::itemForId("background", &*skin);
  return background ? LMTheming::dimensionsFromItem(*background).height : table.rowHeight();
}

// --- Fetching ---------------------------------------------------------------------------------

void LMGenericTableViewController::fetchUpdateNotification(const Notification& notification) {
  if (!m_currentUIDescription) return;
  // Held while the navigation controller may let go. A transfer that cannot start is announced
  // inside the call that queues it, so also while this page is still being made: no one holds it
  // yet then, and letting go of a first hold would end it.
  const Ref<LMGenericTableViewController> keepAlive(retainCount() > 0 ? this : nullptr);
  const std::string url =
      optionalString(Value::lookup(notification.userInfo, "url")).value_or(m_currentUIDescription->_url());
  // Notices about other URLs skip the handling of this page but still reach the tab prefetch at
  // the end.
  if (url == m_currentUIDescription->_url()) {
    switch (Value::lookup(notification.userInfo, "status").integerValue()) {
      case 1:
        // A page that redirects ends the handling here, so no tabs are prefetched for a page about
        // to be left.
        if (!showArrivedPage(url, notification.userInfo.count("waspost") > 0)) return;
        break;
      case 0:
        if (m_progressIndicator) {
          m_progressIndicator->removeFromSuperview();
          m_progressIndicator = nullptr;
        }
        showDialog(dialogForMissingPage(m_parts.settings(), notification.userInfo), nullptr);
        // The marker takes the place of a real link: whichever button closes this dialog then
        // leaves the page instead of opening something.
        setPendingLink(std::string(GO_BACK_LINK), Value(), std::nullopt, host::Rect::null());
        if (m_navController) m_navController->genericTableViewControllerLoadedPage(*this);
        break;
      case LMFetchManager::STATUS_FAILED:
        // The pointer is tested again for the second call, as the first runs the navigation
        // controller's code and willDealloc can reset it meanwhile.
        if (m_navController) m_navController->loadUiDescription();
        if (m_navController) m_navController->genericTableViewControllerFailedToLoadPage(*this);
        break;
      default:
        break;
    }
  }
  prefetchTabsForActivatingPage();
}

bool LMGenericTableViewController::showArrivedPage(const std::string& url, bool wasPost) {
  // Noted now because the next call may take the loading view away; it decides further down
  // whether the scroll indicators flash.
  const bool loadingViewShown = bool(m_tabLoadingView);
  removeProgressIndicator();
  auto page = std::dynamic_pointer_cast<LMUIDescription>(fetchManager().serverDataForURL(url));
  // Nothing held for the URL, or an object of another kind, leaves the table as it was; the caller
  // goes on as after a normal arrival.
  if (!page) return true;
  // The fetch manager's object takes the place of the description given at creation and from here
  // on answers the table's questions.
  m_currentUIDescription = page;
  if (page->dataAvailable()) prepareArrivedPage(*page);
  const Value redirect = page->uiElementForRedirect();
  // A redirecting page is never drawn: title, rows and the notice to the navigation controller are
  // skipped, and false tells the caller to stop.
  if (!redirect.isNull()) {
    handleRedirectElement(redirect);
    return false;
  }
  setTitle(page->viewTitle().stringValue());
  tableView()->reloadData();
  // The table measures its rows again only on its next turn, but the popover that shows this page
  // on a tablet is fitted to totalHeight as soon as the navigation controller hears of the page.
  setContentSizeForTableView();
  page->queuePrefetchItemsWithBasePriority(fetchManager(), PREFETCH_BASE_PRIORITY);
  doCheckPrefetchImageUrls();
  if (page->isCacheControlUpdateGlobalNav() && m_navController) m_navController->loadUiDescription();
  if (page->isCacheControlSwitchedUser()) m_parts.loginHandler().userWasSwitched();
  if (loadingViewShown) flashScrollIndicators();
  // Comes after the reload and the new content size, so that the navigation controller sees the
  // finished page.
  if (m_navController) m_navController->genericTableViewControllerLoadedPage(*this);
  // The post has been answered, so the entry of the page that sent the form is no longer needed in
  // the form model.
  if (wasPost && !page->_sourceUrl().empty() && m_navController)
    m_navController->removeUrlStringFromFormModel(page->_sourceUrl());
  return true;
}

void LMGenericTableViewController::prefetchTabsForActivatingPage() {
  if (!m_currentUIDescription || !m_currentUIDescription->containsActivateUi()) return;
  // With a reachability status of 0 neither the tabs nor the navigation description are asked for.
  if (m_parts.session().reachabilityStatus() == 0) return;
  // A page whose URL contains \"inbox.cuid\" skips the tab prefetch, while the navigation
  // description is loaded again in either case.
  if (m_currentUIDescription->_url().find("inbox.cuid") == std::string::npos)
    fetchManager().attemptToPrefetchTabs();
  if (m_navController) m_navController->loadUiDescription();
}

void LMGenericTableViewController::prefetchUpdateNotification(const Notification&) {
  if (m_navController) m_navController->prefetchUrlLoaded();
}

void LMGenericTableViewController::startRefreshTimerForUIDescription(LMUIDescriptionPtr description) {
  // At most one refresh is pending; a new one takes the place of the old.
  cancelRefreshTimer();
  m_refreshPageTimer =
      host::RunLoop::main().addTimer(int64_t(REFRESH_DELAY_SECONDS * 1e6), false, [this, description] {
        // The timer fires once. Its id is forgotten first, so that cancelRefreshTimer does not
        // cancel a spent timer later on.
        m_refreshPageTimer = 0;
        fetchManager().queueServerData(description, LMFetchManager::PRIORITY_PAGE, 0);
      });
}

void LMGenericTableViewController::cancelRefreshTimer() {
  if (!m_refreshPageTimer) return;
  host::RunLoop::main().cancelTimer(m_refreshPageTimer);
  m_refreshPageTimer = 0;
}

void LMGenericTableViewController::doCheckPrefetchImageUrls() {
  // Does nothing unless the image prefetch was asked for, which may happen after the constructor
  // has run; that is why the constructor queues this call instead of making it.
  if (!m_prefetchImageUrls || !m_currentUIDescription) return;
  const std::vector<std::string> urls = m_currentUIDescription->queuePrefetchImageUrls(fetchManager());
  // With nothing to wait for, the navigation controller hears so at once. Otherwise it hears of
  // each image URL as its notice comes in.
  if (urls.empty()) {
    if (m_navController) m_navController->noPrefetchUrlsToLoad();
    return;
  }
  for (const std::string& url : urls) {
    host::NotificationCenter::defaultCenter().addObserver(
        this, url, fetchManager().noticeSender(),
        [this](const Notification& notification) { prefetchUpdateNotification(notification); });
  }
}

// --- Views over the page ----------------------------------------------------------------------

void LMGenericTableViewController::showProgressIndicator() {
  // No progress skin means a plain loading view covers the table; removeProgressIndicator makes
  // the same distinction.
  if (!m_progressSkin) {
    showTabLoadingView();
    return;
  }
  LMTheming& theme = m_parts.theming();
  // Naming a skin is not enough: it counts just when the theme has it, so a missing one falls back
  // to the ordinary progress skin.
  const bool noBackSkinExists =
      m_progressSkinNoBack && theme.getSkinDescription(*m_progressSkinNoBack, false);
  // With a back bar the ordinary skin is used. Without one the no-back skin is used if it exists,
  // else the ordinary skin again.
  const std::string skinId =
      m_shouldHaveBackBar || !noBackSkinExists ? *m_progressSkin : *m_progressSkinNoBack;
  const std::optional<Dictionary> skin = theme.getSkinDescription(skinId);
  const Dictionary* background = skin ? LMTheming::itemForId("background", &*skin) : nullptr;
  // A skin without a background item, or no skin at all, gives an empty frame.
  const host::Rect frame = background ? LMTheming::dimensionsFromItem(*background) : host::Rect{};
  removeProgressIndicator();
  // The view is fed an element made up here that looks like a back bar, because there is no page
  // data yet to take one from.
  m_progressIndicator = host::ui::make<LMSkinnedView>(
      m_parts, Dictionary{{"type", BACK_BAR_TYPE}, {"backtext", "Back"}}, skin, frame, nullptr, false);
  // Makes the back button work while the page is still loading: its press arrives in
  // skinnedViewButtonPressedWithId.
  m_progressIndicator->setDelegate(this);
  view()->setBackgroundColor(theme.getMasterConfigTableBackgroundColour());
  view()->addSubview(m_progressIndicator);
}

void LMGenericTableViewController::removeProgressIndicator() {
  if (!m_progressSkin) removeTabLoadingView();
  if (!m_progressIndicator) return;
  m_progressIndicator->removeFromSuperview();
  m_progressIndicator = nullptr;
}

void LMGenericTableViewController::showTabLoadingView() {
  // An earlier loading view goes first, or it would stay on the page with nothing left to remove
  // it.
  removeTabLoadingView();
  m_tabLoadingView = host::ui::make<LMTabLoadingView>(m_parts.theming(), view()->bounds());
  view()->addSubview(m_tabLoadingView);
}

void LMGenericTableViewController::removeTabLoadingView() {
  if (!m_tabLoadingView) return;
  m_tabLoadingView->removeFromSuperview();
  m_tabLoadingView = nullptr;
}

void LMGenericTableViewController::clearSelection() {
  TableView* table = tableView();
  if (const auto selected = table->indexPathForSelectedRow()) table->deselectRow(*selected, false);
}

void LMGenericTableViewController::flashScrollIndicators() {
  tableView()->flashScrollIndicators();
}

void LMGenericTableViewController::setContentSizeForTableView() {
  TableView& table = *tableView();
  float height = 0;
  // Adds up the rows' heights and a header for each section that has a title: a titled section
  // with a header of 24 and three rows of 44 comes to 24 + 132 = 156.
  for (int section = 0; section < numberOfSections(table); ++section) {
    if (!titleForHeader(table, section).empty()) height += table.sectionHeaderHeight();
    for (int row = 0; row < numberOfRows(table, section); ++row)
      height += heightForRow(table, {section, row});
  }
  // The width is fixed at 320, the same as the popover size given below.
  table.setContentSize({320, height});
}

float LMGenericTableViewController::totalHeight() {
  float height;
  if (m_progressIndicator) {
    // While the page loads, the indicator's own height counts, without the usual minimum.
    height = m_progressIndicator->sizeThatFits({0, 0}).height;
  } else {
    const host::Size content = tableView()->contentSize();
    // A size of 0 x 0 means the table has not been measured yet, so it is done here before the
    // height is read.
    if (content.width == 0 && content.height == 0) setContentSizeForTableView();
    height = std::max(tableView()->contentSize().height, MIN_TOTAL_HEIGHT);
  }
  // A dialog lies over the page and needs room of its own, so a short page is raised to the larger
  // minimum while one is shown.
  return isDialogShown() ? std::max(height, MIN_TOTAL_HEIGHT_WITH_DIALOG) : height;
}

host::Size LMGenericTableViewController::contentSizeForViewInPopoverView() {
  return {320, totalHeight()};
}

void LMGenericTableViewController::setDimAmount(float amount) {
  // Zero takes the button away altogether, so that an undimmed page gets its touches again; any
  // other amount makes the button or adjusts the one there.
  if (amount == 0) {
    if (m_dimmingButton) m_dimmingButton->removeFromSuperview();
    m_dimmingButton = nullptr;
    return;
  }
  if (!m_dimmingButton) {
    auto button = host::ui::make<LMEventButton>(host::Rect{0, 0, DIMMING_BUTTON_SIDE, DIMMING_BUTTON_SIDE});
    button->setShowsTouchWhenHighlighted(true);
    button->setBackgroundColor(host::ui::Color::black());
    // Acts as the finger goes down, while the began event that do_dimmingButton reads is still
    // kept.
    button->addTarget(
        this,
        [this](host::ui::Control& sender, host::ui::Event*) {
          do_dimmingButton(static_cast<LMEventButton&>(sender));
        },
        host::ui::Control::TOUCH_DOWN);
    view()->addSubview(button);
    m_dimmingButton = button.get();
  }
  m_dimmingButton->setAlpha(amount);
  // Views added since the button was made, such as a progress indicator, would otherwise lie above
  // it.
  view()->bringSubviewToFront(m_dimmingButton);
}

void LMGenericTableViewController::do_dimmingButton(LMEventButton& button) {
  clearSelection();
  if (!m_navController || !button.lastBeganEvent()) return;
  // Just the touches on this button count, and a touch with several fingers is ignored because it
  // names no single point.
  const host::ui::TouchSet touches = button.lastBeganEvent()->touchesForView(&button);
  if (touches.size() != 1) return;
  // The point is in the button's own coordinates, so the button goes along for the receiver to
  // place it.
  m_navController->genericTableViewControllerGotTouchPoint(touches.front()->locationInView(&button), *this,
                                                           button);
}

void LMGenericTableViewController::initGestureHandling() {
  // Each direction gets a recognizer of its own, so the handler can tell from its direction which
  // way the finger went.
  const auto recognizer = [this](unsigned direction) {
    auto swipe =
        host::ui::make<host::ui::SwipeGestureRecognizer>([this](host::ui::GestureRecognizer& recognized) {
          handleSwipeGesture(static_cast<host::ui::SwipeGestureRecognizer&>(recognized));
        });
    swipe->setDirection(direction);
    tableView()->addGestureRecognizer(swipe);
    return swipe;
  };
  m_leftSwipeRecognizer = recognizer(host::ui::SwipeGestureRecognizer::LEFT);
  m_rightSwipeRecognizer = recognizer(host::ui::SwipeGestureRecognizer::RIGHT);
}

void LMGenericTableViewController::handleSwipeGesture(host::ui::SwipeGestureRecognizer& recognizer) {
  if (!m_navController) return;
  // Both directions go back one page; the direction just picks the animation.
  m_navController->popViewWithAnimation(recognizer.direction() == host::ui::SwipeGestureRecognizer::LEFT
                                            ? LEFT_SWIPE_ANIMATION
                                            : RIGHT_SWIPE_ANIMATION);
}

void LMGenericTableViewController::addBackButtonObserverToCell(LMSkinnedTableViewCell& cell,
                                                               const Value& uiElement) {
  const std::string* type = uiElement["type"].string();
  // The first row is tested for being a back bar, as another element may stand there. Its button
  // then reports to skinnedViewButtonPressedWithId.
  if (type && *type == BACK_BAR_TYPE && cell.skinnedView()) cell.skinnedView()->setDelegate(this);
}

void LMGenericTableViewController::willDealloc() {
  // For a controller that may outlive its navigation controller: the table stops asking it, and
  // the null tests on m_navController elsewhere turn later calls into nothing.
  tableView()->setDelegate(nullptr);
  m_navController = nullptr;
}

// --- Dialogs ------------------------------------------------------------------------------------

void LMGenericTableViewController::displayDialogWithUiDescription(LMUIDescriptionPtr dialog,
                                                                  LMModalViewDelegate* delegate) {
  showDialog(std::move(dialog), delegate);
  // The dialog changes totalHeight, so the navigation controller is told to fit the page again.
  if (m_navController) m_navController->genericTableViewControllerLoadedPage(*this);
}

void LMGenericTableViewController::showDialog(LMUIDescriptionPtr dialog, LMModalViewDelegate* answerTaker) {
  // One dialog at a time. This also clears the old answer taker, so the new one is set after it.
  closeDialog();
  m_modalViewController = LMModalViewController::create(m_parts, std::move(dialog), view(), false, false,
                                                        m_parts.session().isRunningOniPad());
  if (!m_modalViewController) return;
  // The page hears every answer first, to take its dialog away, and passes it on.
  m_modalViewController->setDelegate(this);
  m_dialogAnswerTaker = answerTaker;
}

bool LMGenericTableViewController::isDialogShown() const {
  // A dialog counts as shown only while its view sits in another view; one merely held, or already
  // taken off, does not raise the page's height.
  return m_modalViewController && m_modalViewController->isViewLoaded() &&
         m_modalViewController->view()->superview();
}

void LMGenericTableViewController::closeDialog() {
  if (!m_modalViewController) return;
  // The dialog lives on to the end of the turn, and a further press in that time must not reach
  // this page.
  m_modalViewController->setDelegate(nullptr);
  m_dialogAnswerTaker = nullptr;
  if (m_modalViewController->isViewLoaded()) m_modalViewController->view()->removeFromSuperview();
  // It may be the dialog reporting its answer: it goes once its call has returned.
  m_modalViewController->autorelease();
  m_modalViewController = nullptr;
}

void LMGenericTableViewController::setPendingLink(std::optional<std::string> urlString, Value uiElement,
                                                  std::optional<std::string> flags, host::Rect rect) {
  // The link stays until the next call replaces it. Closing the dialog does not clear it, so an
  // answer can still read it after closeDialog().
  m_pendingConfirmedURLString = std::move(urlString);
  m_pendingConfirmedUiElement = std::move(uiElement);
  m_pendingFlags = std::move(flags);
  m_pendingRect = rect;
}

void LMGenericTableViewController::modalViewControllerButtonPressedWithId(LMModalViewController& dialog,
                                                                          const std::string& buttonId) {
  // A dialog that has been replaced in the meantime no longer speaks for this page.
  if (&dialog != m_modalViewController.get()) return;
  // Copied out because closeDialog() resets the member.
  LMModalViewDelegate* const answerTaker = m_dialogAnswerTaker;
  closeDialog();
  // The page shows without its dialog again (a tablet's popover fits it again) before the answer
  // acts: a link may replace the page.
  if (answerTaker) {
    if (m_navController) m_navController->genericTableViewControllerLoadedPage(*this);
    // The dialog can still be handed on here, since closeDialog() merely put off its release to
    // the end of the turn.
    answerTaker->modalViewControllerButtonPressedWithId(dialog, buttonId);
    return;
  }
  clearSelection();
  // Set for a page that did not arrive: there is nothing to go back to on this page, so any button
  // reports the failure.
  if (m_pendingConfirmedURLString == std::string(GO_BACK_LINK)) {
    if (m_navController) m_navController->genericTableViewControllerFailedToLoadPage(*this);
    return;
  }
  if (m_navController) m_navController->genericTableViewControllerLoadedPage(*this);
  // \"button1\" confirms; any other button leaves the page as it is. A question asked by an
  // element without a link has nothing to open either.
  if (buttonId == "button1" && m_pendingConfirmedURLString)
    openUrlString(*m_pendingConfirmedURLString, m_pendingConfirmedUiElement, m_pendingFlags, m_pendingRect,
                  tableView());
}

void LMGenericTableViewController::alertViewClickedButtonAtIndex(host::ui::AlertView&, int buttonIndex) {
  // An alert belongs to no row, so the link goes out with a null rectangle and no view.
  if (buttonIndex == 1 && m_pendingConfirmedURLString)
    openUrlString(*m_pendingConfirmedURLString, m_pendingConfirmedUiElement, m_pendingFlags,
                  host::Rect::null(), nullptr);
}

// --- Selection and links ----------------------------------------------------------------------

std::optional<IndexPath> LMGenericTableViewController::willSelectRow(TableView&, IndexPath path) {
  return path;
}

void LMGenericTableViewController::didSelectRow(TableView& table, IndexPath path) {
  if (!m_currentUIDescription) return;
  const Value element = m_currentUIDescription->elementForItem(path.row, path.section);
  if (!element.dictionary()) return;
  // The tap is logged before the link is followed, so it counts even if the question below is then
  // declined.
  if (const host::Array* usage = element["usage"].array()) {
    host::Array record = *usage;
    m_parts.dataStore().logUsageData(record, false);
  }
  const std::optional<std::string> href = optionalString(element["href"]);
  const std::optional<std::string> flags = optionalString(element["flags"]);
  // A question puts the link off: its details are stored and openUrlString runs from the dialog's
  // answer. The row's rectangle is taken now, while the tapped row is known.
  if (const std::string* question = element["yesnoconfirm"].string()) {
    showDialog(LMTheming::uiDescriptionForTwoButtonDialog("Confirmation", *question, "Yes", "No"), nullptr);
    setPendingLink(href, element, flags, table.rectForRow(path));
    if (m_navController) m_navController->genericTableViewControllerLoadedPage(*this);
  } else if (href) {
    openUrlString(*href, element, flags, table.rectForRow(path), &table);
  }
}

std::optional<std::string> LMGenericTableViewController::smsTextFor(const Value& uiElement) const {
  // The element's own text comes first, then the page's \"defaults\"; with neither, the link
  // carries no text.
  if (const std::string* text = uiElement["sms-text"].string()) return *text;
  if (!m_currentUIDescription || !m_currentUIDescription->_mainDataDictionary()) return std::nullopt;
  return optionalString(
      Value::lookup(*m_currentUIDescription->_mainDataDictionary(), "defaults")["sms-text"]);
}

void LMGenericTableViewController::openUrlString(const std::string& urlString, const Value& uiElement,
                                                 const std::optional<std::string>& flags,
                                                 const host::Rect& rect, host::ui::View* view) {
  // A refresh due in the meantime would fetch the page again while the user is already acting on
  // it.
  cancelRefreshTimer();
  const std::string formId = uiElement["formid"].stringValue();
  // This link and the next act on the page itself and return without posting a notification.
  if (urlString == "lumen://selectall") {
    setAllSwitchesToOn();
    return;
  }
  if (urlString == "lumen://selectitem") {
    // Switches the entry between its two states: 1 - 0 = 1 and 1 - 1 = 0. The rows are loaded
    // again below to show it.
    if (m_formModel && uiElement["formid"].string())
      (*m_formModel)[formId] = int(1 - Value::lookup(*m_formModel, formId).integerValue());
    clearSelection();
    tableView()->reloadData();
    return;
  }

  Dictionary info{{LMTableLink::URL, urlString}, {LMTableLink::RECT, host::toString(rect)}};
  if (m_currentUIDescription) info[LMTableLink::SOURCE_URL] = m_currentUIDescription->_url();
  // Marks like this one have empty text as their value; the presence of the key is the message.
  if (flags && host::contains(*flags, "no_stack_push")) info[LMTableLink::NO_STACK_PUSH] = "";
  if (view) info[LMTableLink::VIEW] = Value::object(view);
  if (const auto smsText = smsTextFor(uiElement)) info[LMTableLink::SMS_TEXT] = *smsText;

  // The friends list comes through a callback, so the link is scheduled from there and not at the
  // end of this method.
  if (formId == "getGameCenterFriends") {
    postLinkWithGameCenterFriends(std::move(info));
    return;
  }
  addFormAction(formId, uiElement, info);
  scheduleLink(std::move(info));
}

void LMGenericTableViewController::addFormAction(const std::string& formId, const Value& uiElement,
                                                 Dictionary& info) {
  if (formId == "submit" || formId == "submiturlencoded" || isImageSubmitFormId(formId)) {
    // An image form uses its own id as the key, so \"imagesubmitcamera\" also tells the receiver
    // which source to open.
    const char* action = formId == "submit"             ? LMTableLink::FORM_SUBMIT
                         : formId == "submiturlencoded" ? LMTableLink::FORM_SUBMIT_URL_ENCODED
                                                        : formId.c_str();
    info[action] = "";
    // The answer to these forms takes the place of the page that sent them instead of being
    // stacked on it.
    info[LMTableLink::NO_STACK_PUSH] = "";
    return;
  }
  std::optional<Value> contacts;
  if (formId == "submitcontactsnumbers") {
    contacts = LMSessionForms::getArrayOfContactsWith(13, 4);
  } else if (formId == "submitcontactsextv2") {
    contacts = LMSessionForms::getArrayOfContactsWith(15, 4);
  } else if (formId == "submitcontactsext") {
    contacts = LMSessionForms::getArrayOfAddressBookEmailAddressesNamesAndContactIDs();
  } else if (formId == "submitcontacts") {
    contacts = LMSessionForms::getArrayOfAddressBookEmailAddresses();
  } else {
    // Any other form id submits nothing; the link just takes along the publish details if the
    // element has them.
    if (uiElement.dictionary() && uiElement.dictionary()->count(LMTableLink::PUBLISH_INFO))
      info[LMTableLink::PUBLISH_INFO] = uiElement[LMTableLink::PUBLISH_INFO];
    return;
  }
  // Contacts come as a dictionary or as an array depending on the form id, and each has its own
  // test for being empty.
  const bool empty = contacts->dictionary() ? contacts->dictionary()->empty() : contacts->array()->empty();
  // An empty address book adds no entry, yet the form is still submitted below.
  if (!empty && m_formModel) (*m_formModel)["contacts"] = std::move(*contacts);
  info[LMTableLink::FORM_SUBMIT] = "";
}

void LMGenericTableViewController::postLinkWithGameCenterFriends(Dictionary info) {
  LMPrivateSession& session = m_parts.session();
  // Without Game Center support the link is dropped and no notification goes out.
  if (!session.isGameCenterSupportEnabled()) return;
  session.gameCenter().getGameCenterLocalPlayerFriendsList(
      [this, watch = m_lifeToken.watch(), info](
          const std::optional<std::vector<host::GameKit::Player>>& players,
          const std::optional<LMError>& error) mutable {
        // The list may come after the controller has gone; the token is captured to find that out
        // before any member is touched.
        if (!watch.alive()) return;
        // On an error the link still goes out, but without friends and without the submit mark, so
        // it is an ordinary link.
        if (error) {
          LMSessionLog::write("%s", error->localizedDescription.c_str());
        } else {
          Dictionary friends;
          // Friends are keyed by player ID with the alias as value, so two friends sharing an
          // alias both stay in the list.
          for (const auto& player : players.value_or(std::vector<host::GameKit::Player>()))
            friends[player.playerID] = player.alias;
          if (m_formModel) (*m_formModel)["gcfriends"] = std::move(friends);
          info[LMTableLink::FORM_SUBMIT] = "";
        }
        scheduleLink(std::move(info));
      });
}

void LMGenericTableViewController::scheduleLink(Dictionary info) {
  // The action has to know its own timer's id, which exists only once addTimer has returned. The
  // shared cell is filled then and read when the timer fires on a later turn.
  auto timer = std::make_shared<host::RunLoop::TimerId>(0);
  *timer = host::RunLoop::main().addTimer(int64_t(LINK_DELAY_SECONDS * 1e6), false, [this, timer, info] {
    // The spent id leaves the list before the link is posted, since a receiver may let the
    // controller go and its destructor cancels what the list still holds.
    m_linkTimers.erase(std::remove(m_linkTimers.begin(), m_linkTimers.end(), *timer), m_linkTimers.end());
    postLinkNotification(info);
  });
  m_linkTimers.push_back(*timer);
}

void LMGenericTableViewController::postLinkNotification(const Dictionary& userInfo) {
  // A receiver may replace this page while the notification is being delivered; the hold lasts
  // until the call has returned.
  const Ref<LMGenericTableViewController> keepAlive(this);
  host::NotificationCenter::defaultCenter().post(LMTableLink::NOTIFICATION, static_cast<const void*>(this),
                                                 userInfo);
}

void LMGenericTableViewController::setAllSwitchesToOn() {
  if (!m_formModel) return;
  // Numbers are taken to be switches and text is left alone: {a: 0, b: \"x\"} becomes {a: 1, b:
  // \"x\"}.
  for (auto& [formId, value] : *m_formModel)
    if (value.isNumber()) value = 1;
  tableView()->reloadData();
}

void LMGenericTableViewController::handleRedirectElement(const Value& uiElement) {
  const std::string* href = uiElement["href"].string();
  if (!href) return;
  // Treated like a tap on the first row, whose rectangle goes along as the link's place on the
  // page.
  openUrlString(*href, uiElement, optionalString(uiElement["flags"]), tableView()->rectForRow({0, 0}),
                tableView());
}

// --- Element filter -----------------------------------------------------------------------------

void LMGenericTableViewController::removeUnsupportedElementsFromUiDescription(LMUIDescription& description) {
  LMPrivateSession& session = m_parts.session();
  const bool gameCenterOn = session.isGameCenterSupportEnabled();
  // The player is asked about only when Game Center is on; with it off this stays false, which
  // also removes the achievement and leaderboard links below.
  const bool authenticated = gameCenterOn && session.gameCenter().isLocalPlayerAuthenticated();
  const auto unsupported = [&](const Value& element) {
    const std::string formId = element["formid"].stringValue();
    const std::string href = element["href"].stringValue();
    // For an image form the device's picture source alone decides, so an element for the camera
    // goes where there is no camera.
    if (isImageSubmitFormId(formId))
      return !host::ui::ImagePickerController::isSourceTypeAvailable(imageSourceOfFormId(formId));
    const bool textMessage =
        formId == "submitcontactsnumbers" || host::startsWith(href, LMTableLink::CREATE_SMS);
    if (textMessage && !LMSessionForms::isSMSMessagingSupported()) return true;
    // The log-in link stays just while it has a use: Game Center is on and the player is not yet
    // logged in.
    if (href == "lumen://gamecenterlogin") return !(gameCenterOn && !authenticated);
    if (href == "lumen://gamecenterachievements" || href.rfind("lumen://gamecenterleaderboards", 0) == 0)
      return !authenticated;
    return false;
  };
  // Each removal starts the scan again, until a whole scan removes nothing.
  for (bool removed = true; removed;) {
    removed = false;
    // Removing an element shifts those behind it, so both loops stop at once rather than go on
    // with old positions. With two unsupported elements the first scan removes one, the second the
    // other, and the third finds nothing and ends.
    for (int group = 0; group < description.numberOfGroups() && !removed; ++group) {
      for (int item = 0; item < description.itemsInGroup(group) && !removed; ++item) {
        if (!unsupported(description.elementForItem(item, group))) continue;
        description.removeElementForItem(item, group);
        removed = true;
      }
    }
  }
}

// --- Skinned views and the platform -----------------------------------------------------------

void LMGenericTableViewController::skinnedViewButtonPressedWithId(LMSkinnedView&, const std::string& itemId,
                                                                  const std::string&,
                                                                  const std::optional<std::string>&) {
  // Reached from the back bar row and from the progress indicator, so the way back is the same
  // before and after the page has arrived.
  if (itemId == "backbutton" && m_navController) m_navController->genericTableViewControllerGotBackNav();
}

void LMGenericTableViewController::dataForRowReady(LMSkinnedView&) {
  m_rowReadyForDisplay = true;
}

bool LMGenericTableViewController::shouldAutorotateToInterfaceOrientation(
    host::InterfaceOrientation orientation) {
  return LMTheming::shouldAutorotateToInterfaceOrientationStockAnswer(m_parts.session(), orientation);
}

void LMGenericTableViewController::willRotateToInterfaceOrientation(host::InterfaceOrientation orientation,
                                                                    double duration) {
  // The dialog's controller is not told of rotations by the platform here, so the page passes them
  // on.
  if (m_modalViewController) m_modalViewController->willRotateToInterfaceOrientation(orientation, duration);
}

void LMGenericTableViewController::didReceiveMemoryWarning() {
  host::ui::TableViewController::didReceiveMemoryWarning();
  // The page stays as it is; just the pending fetch of a newer copy is given up.
  cancelRefreshTimer();
}

void LMGenericTableViewController::viewDidAppear(bool animated) {
  // A page still loading is not reported here; showArrivedPage does that once its data has come.
  if (hasData() && m_navController) m_navController->genericTableViewControllerLoadedPage(*this);
  host::ui::TableViewController::viewDidAppear(animated);
}
