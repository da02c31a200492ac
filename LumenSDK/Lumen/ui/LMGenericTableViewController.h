#ifndef LMGENERICTABLEVIEWCONTROLLER_H
#define LMGENERICTABLEVIEWCONTROLLER_H

#include "LMMainNavControllerInterface.h"
#include "LMModalViewController.h"
#include "LMSkinnedView.h"

#include <host/LifeToken.h>
#include <host/NotificationCenter.h>
#include <host/RunLoop.h>
#include <host/Value.h>
#include <host/ui/AlertView.h>
#include <host/ui/Button.h>
#include <host/ui/Event.h>
#include <host/ui/GestureRecognizer.h>
#include <host/ui/TableViewController.h>

#include <memory>
#include <optional>
#include <string>

class LMSkinnedTableViewCell;
class LMTabLoadingView;

// A button that keeps the last event in which a touch began on it and the last in which one
// ended, so that its action can ask where the touch was.
class LMEventButton : public host::ui::Button {
 public:
  explicit LMEventButton(const host::Rect& frame = host::Rect{}) : host::ui::Button(frame) {}

  host::ui::Event* lastBeganEvent() const { return m_lastBeganEvent.get(); }
  host::ui::Event* lastEndedEvent() const { return m_lastEndedEvent.get(); }

  // Each keeps the event before the button's own handling.
  void touchesBegan(const host::ui::TouchSet& touches, host::ui::Event* event) override;
  void touchesEnded(const host::ui::TouchSet& touches, host::ui::Event* event) override;

 private:
  host::ui::Ref<host::ui::Event> m_lastBeganEvent;
  host::ui::Ref<host::ui::Event> m_lastEndedEvent;
};

// One server page shown as a table: a section per group, a row per item, each row a skinned cell
// of the skin named by the item's type. It follows the fetch notices of its URL (shows the page
// when it arrives, offers the no-connection dialog when it cannot, refreshes a mutable page once),
// shows a progress indicator while the page is missing and a dimming layer on request; a selected
// row becomes a "tablelink" for the navigation controller, after a Yes/No dialog where the item
// asks for one, with the form actions the item's "formid" names. Items the device or the session
// cannot serve are removed before the page is shown. Main thread only.
class LMGenericTableViewController : public host::ui::TableViewController,
                                     public LMSkinnedViewDelegate,
                                     public LMModalViewDelegate,
                                     public host::ui::AlertViewDelegate {
 public:
  // Swipe animations handed to popViewWithAnimation.
  static constexpr int LEFT_SWIPE_ANIMATION = 5;
  static constexpr int RIGHT_SWIPE_ANIMATION = 4;
  static constexpr double REFRESH_DELAY_SECONDS = 1.0;
  static constexpr double LINK_DELAY_SECONDS = 0.01;
  // The smallest heights of a page in a popover, and while a dialog is over it.
  static constexpr float MIN_TOTAL_HEIGHT = 45;
  static constexpr float MIN_TOTAL_HEIGHT_WITH_DIALOG = 320;
  static constexpr float DIMMING_BUTTON_SIDE = 3000;
  // The link the no-connection dialog leaves pending.
  static constexpr const char* GO_BACK_LINK = "lumen://goback";

  // The table of a page not shown yet ("Shouldn't See This"), set up from the theme. The client's
  // parts must outlive the controller.
  explicit LMGenericTableViewController(LMScreenParts& parts);
  // A page of description, with its form model (owned by the navigation controller's heap, may be
  // null) and its navigation controller (not owned). The progress skins (none: the plain loading
  // view) are used with and without the back bar.
  LMGenericTableViewController(LMScreenParts& parts, LMUIDescriptionPtr description, LMFormModel formModel,
                               LMMainNavControllerInterface* navController,
                               std::optional<std::string> progressSkin,
                               std::optional<std::string> progressSkinNoBack, bool backBar);
  ~LMGenericTableViewController() override;

  // The page controller that posted a notification (its sender), when it is one still alive.
  static LMGenericTableViewController* fromSender(const void* sender);

  // --- Table ------------------------------------------------------------------------------------
  int numberOfSections(host::ui::TableView& table) override;
  int numberOfRows(host::ui::TableView& table, int section) override;
  std::string titleForHeader(host::ui::TableView& table, int section) override;
  // The Back bar leads the page, above its first group's header.
  int rowsAboveHeader(host::ui::TableView& table, int section) override;
  host::ui::Ref<host::ui::TableViewCell> cellForRow(host::ui::TableView& table,
                                                    host::ui::IndexPath path) override;
  float heightForRow(host::ui::TableView& table, host::ui::IndexPath path) override;
  std::optional<host::ui::IndexPath> willSelectRow(host::ui::TableView& table,
                                                   host::ui::IndexPath path) override;
  void didSelectRow(host::ui::TableView& table, host::ui::IndexPath path) override;

  // --- Fetching ---------------------------------------------------------------------------------
  void fetchUpdateNotification(const host::Notification& notification);
  void prefetchUpdateNotification(const host::Notification& notification);
  void startRefreshTimerForUIDescription(LMUIDescriptionPtr description);
  void cancelRefreshTimer();
  void doCheckPrefetchImageUrls();

  // --- Views over the page ----------------------------------------------------------------------
  void showProgressIndicator();
  void removeProgressIndicator();
  void showTabLoadingView();
  void removeTabLoadingView();
  void clearSelection();
  void flashScrollIndicators();
  // Width 320, the sum of the sections' heights.
  void setContentSizeForTableView();
  // The page's height in a popover.
  float totalHeight();
  host::Size contentSizeForViewInPopoverView();
  // 0 removes the dimming layer; any other amount shows it with that alpha.
  void setDimAmount(float amount);
  void do_dimmingButton(LMEventButton& button);
  // Shows the dialog over the page and tells the navigation controller the page is shown; the
  // answer goes to delegate (to this page when null) once the dialog has gone from the page, which
  // the navigation controller then hears is shown again.
  void displayDialogWithUiDescription(LMUIDescriptionPtr dialog, LMModalViewDelegate* delegate);
  void initGestureHandling();
  void handleSwipeGesture(host::ui::SwipeGestureRecognizer& recognizer);
  // A back bar's skinned view reports its back button to this controller.
  void addBackButtonObserverToCell(LMSkinnedTableViewCell& cell, const host::Value& uiElement);
  // Called by the navigation controller before it lets the page go.
  void willDealloc();

  // --- Links, forms and the element filter ------------------------------------------------------
  void openUrlString(const std::string& urlString, const host::Value& uiElement,
                     const std::optional<std::string>& flags, const host::Rect& rect, host::ui::View* view);
  void postLinkNotification(const host::Dictionary& userInfo);
  // Every number of the form model becomes 1.
  void setAllSwitchesToOn();
  void handleRedirectElement(const host::Value& uiElement);
  // Drops the rows of what the device cannot serve: a picture source it lacks, text messages where
  // none can be sent, Game Center rows that do not apply.
  void removeUnsupportedElementsFromUiDescription(LMUIDescription& description);
  // The answer of a dialog this controller shows: the dialog goes, the navigation controller hears
  // that the page is shown again (unless its no-connection dialog sends it back), then the answer
  // acts or goes on to the dialog's own answer taker.
  void modalViewControllerButtonPressedWithId(LMModalViewController& dialog,
                                              const std::string& buttonId) override;
  void alertViewClickedButtonAtIndex(host::ui::AlertView& alert, int buttonIndex) override;

  // --- Skinned views and the platform -----------------------------------------------------------
  void skinnedViewButtonPressedWithId(LMSkinnedView& view, const std::string& itemId,
                                      const std::string& itemType,
                                      const std::optional<std::string>& themeUrl) override;
  void dataForRowReady(LMSkinnedView& view) override;
  bool shouldAutorotateToInterfaceOrientation(host::InterfaceOrientation orientation) override;
  void willRotateToInterfaceOrientation(host::InterfaceOrientation orientation, double duration) override;
  void didReceiveMemoryWarning() override;
  void viewDidAppear(bool animated) override;

  // --- Properties -------------------------------------------------------------------------------
  const LMUIDescriptionPtr& _currentUIDescription() const { return m_currentUIDescription; }
  void set_currentUIDescription(LMUIDescriptionPtr description) {
    m_currentUIDescription = std::move(description);
  }
  const LMFormModel& _formModel() const { return m_formModel; }
  void set_formModel(LMFormModel formModel) { m_formModel = std::move(formModel); }
  LMMainNavControllerInterface* _navController() const { return m_navController; }
  void set_navController(LMMainNavControllerInterface* navController) { m_navController = navController; }
  bool _shouldHaveBackBar() const { return m_shouldHaveBackBar; }
  void set_shouldHaveBackBar(bool backBar) { m_shouldHaveBackBar = backBar; }
  const std::optional<std::string>& _progressSkin() const { return m_progressSkin; }
  const std::optional<std::string>& _progressSkinNoBack() const { return m_progressSkinNoBack; }
  LMSkinnedView* _progressIndicator() const { return m_progressIndicator.get(); }
  LMTabLoadingView* _tabLoadingView() const { return m_tabLoadingView.get(); }
  // The dialog shown over the page; null when none is.
  LMModalViewController* _modalViewController() const { return m_modalViewController.get(); }
  const std::optional<std::string>& _pendingConfirmedURLString() const { return m_pendingConfirmedURLString; }
  const host::Value& _pendingConfirmedUiElement() const { return m_pendingConfirmedUiElement; }
  const std::optional<std::string>& _pendingFlags() const { return m_pendingFlags; }
  const host::Rect& _pendingRect() const { return m_pendingRect; }
  bool hasRefreshTimer() const { return m_refreshPageTimer != 0; }
  LMEventButton* _dimmingButton() const { return m_dimmingButton; }
  host::ui::SwipeGestureRecognizer* _leftSwipeRecognizer() const { return m_leftSwipeRecognizer.get(); }
  host::ui::SwipeGestureRecognizer* _rightSwipeRecognizer() const { return m_rightSwipeRecognizer.get(); }
  bool prefetchImageUrls() const { return m_prefetchImageUrls; }
  void setPrefetchImageUrls(bool prefetch) { m_prefetchImageUrls = prefetch; }
  bool _rowReadyForDisplay() const { return m_rowReadyForDisplay; }

 private:
  // The fetch manager the screens fetch and post through.
  LMFetchManagerLink& fetchManager() const;

  LMScreenParts& m_parts;
  LMUIDescriptionPtr m_currentUIDescription;
  LMFormModel m_formModel;
  LMMainNavControllerInterface* m_navController = nullptr;
  bool m_shouldHaveBackBar = false;
  std::optional<std::string> m_progressSkin;
  std::optional<std::string> m_progressSkinNoBack;
  host::ui::Ref<LMSkinnedView> m_progressIndicator;
  host::ui::Ref<LMTabLoadingView> m_tabLoadingView;
  host::ui::Ref<LMModalViewController> m_modalViewController;
  LMModalViewDelegate* m_dialogAnswerTaker = nullptr;  // null: the page answers its own dialog
  std::optional<std::string> m_pendingConfirmedURLString;
  host::Value m_pendingConfirmedUiElement;
  std::optional<std::string> m_pendingFlags;
  host::Rect m_pendingRect;
  host::RunLoop::TimerId m_refreshPageTimer = 0;
  LMEventButton* m_dimmingButton = nullptr;  // held by the page's view
  host::ui::Ref<host::ui::SwipeGestureRecognizer> m_leftSwipeRecognizer;
  host::ui::Ref<host::ui::SwipeGestureRecognizer> m_rightSwipeRecognizer;
  bool m_prefetchImageUrls = false;
  bool m_rowReadyForDisplay = false;
  host::LifeToken m_lifeToken;  // for completions that may come after the controller has gone
  std::vector<host::RunLoop::TimerId> m_linkTimers;  // links waiting to go out

  bool hasData() const;
  host::Dictionary elementAt(host::ui::IndexPath path) const;
  // The element filter and the back bar, for a page that has data.
  void prepareArrivedPage(LMUIDescription& page);
  // Status 1 of the page's fetch; answers false when the page redirected.
  bool showArrivedPage(const std::string& url, bool wasPost);
  void prefetchTabsForActivatingPage();
  // answerTaker null: this page answers.
  void showDialog(LMUIDescriptionPtr dialog, LMModalViewDelegate* answerTaker);
  void closeDialog();
  bool isDialogShown() const;
  void setPendingLink(std::optional<std::string> urlString, host::Value uiElement,
                      std::optional<std::string> flags, host::Rect rect);
  // The item's text-message body, else the page's default one.
  std::optional<std::string> smsTextFor(const host::Value& uiElement) const;
  // What the item's form id adds to its link (and to the form model) before the link goes out.
  void addFormAction(const std::string& formId, const host::Value& uiElement, host::Dictionary& info);
  void postLinkWithGameCenterFriends(host::Dictionary info);
  // Posts the link LINK_DELAY_SECONDS later.
  void scheduleLink(host::Dictionary info);
};

#endif
