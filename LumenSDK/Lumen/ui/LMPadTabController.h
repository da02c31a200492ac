#ifndef LMPADTABCONTROLLER_H
#define LMPADTABCONTROLLER_H

#include "LMActionFlows.h"
#include "LMAnimationHold.h"
#include "LMFacebookDelegate.h"
#include "LMGenericTableViewController.h"
#include "LMNavControllerBase.h"
#include "LMSMSDelegate.h"
#include "LMSkinnedView.h"
#include "LMTwitterDelegate.h"
#include "LMUIDescription.h"

#include <host/Geometry.h>
#include <host/NotificationCenter.h>
#include <host/RunLoop.h>
#include <host/ui/AlertView.h>
#include <host/ui/Animation.h>
#include <host/ui/ImagePickerController.h>
#include <host/ui/PopoverController.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The tablet's top-level controller of the client's screens. It never covers the screen with a
// page: its permanent element is a side bar drawn from a skin along the left edge, and the
// service's pages open in popovers pointing at the bar item that opened them. One page popover
// shows at a time (later pages replace its content); only the image picker opens a second one
// above it. Behind the bar and the popovers lies the screen layer: a full-screen button that
// catches touches outside them while pages are open and shrinks to the bar otherwise.
//
// All geometry is for the 768 x 1024 point screen in the window's unturned (portrait)
// coordinates; the root view turns itself with the session's workaround transform.
//
// Two modes, as on the phone: the global one (bar "padnav_left"), in which the player counts as
// having opened the screens, and the basic one ("padnav_basic_left"), which shows the splash or
// log-out page and whose back button closes the screens when there is nowhere to go back to.
// Main thread only, apart from the short hop of a tab press.
class LMPadTabController : public LMNavControllerBase,
                           public LMSkinnedViewDelegate,
                           public host::ui::AnimationDelegate,
                           public host::ui::PopoverControllerDelegate,
                           public host::ui::AlertViewDelegate,
                           public host::ui::ImagePickerControllerDelegate {
 public:
  // Pop codes of popViewWithAnimation besides 0 (none): the page popover slides out.
  enum PopAnimation { POP_NONE = 0, POP_SLIDE_RIGHT = 4, POP_SLIDE_LEFT = 5 };
  // Bar positions: only SHOWN shows the left bar and gives the tabs their URLs.
  enum PadTabPosition { POSITION_HIDDEN = 0, POSITION_SHOWN = 1, POSITION_BOTTOM = 2 };
  static constexpr float SCREEN_WIDTH = 768;
  static constexpr float SCREEN_HEIGHT = 1024;
  static constexpr float PAGE_POPOVER_WIDTH = 320;
  // Taken off an anchor's width when a popover is presented from it.
  static constexpr float ANCHOR_NARROWING_FIRST = 5;
  static constexpr float ANCHOR_NARROWING_ABOVE = 270;
  // The arrangement moves popovers once the top anchor ends right of W - 390, spreading them
  // up to W - 370.
  static constexpr float ARRANGE_RIGHT_EDGE_MARGIN = 390;
  static constexpr float ARRANGE_SPAN_MARGIN = 370;
  static constexpr float POP_SLIDE_SECONDS = 0.5;
  static const char* const POPOVER_RECREATED_NOTIFICATION;  // "LMPopoverRecreatedPostOrientationChange"
  static const char* const BAR_VIEW_ANIMATION;              // "barview"
  static const char* const BAR_OUT_ANIMATION;               // "animatePadBarOutOfView"
  static const char* const POP_VIEW_ANIMATION;              // "popoverPopView"
  static const char* const REARRANGE_STEP;                  // "rearrangePopovers"

  // One open popover, oldest first in the stack.
  struct PopoverRecord {
    host::ui::Ref<host::ui::PopoverController> popover;
    // The anchor in the screen layer's coordinates.
    host::Rect startRect;
    // The x the arrangement last gave the popover's view, and the one it wants.
    std::optional<float> currentX;
    float wantedX = 0;
  };

  explicit LMPadTabController(LMScreenParts& parts);
  ~LMPadTabController() override;

  // Opens on the tab (none: no default tab) at the bar position; the page belongs to the global
  // navigation when loginRequired, else to the basic one. Logs the tab's activation.
  void initWithDefaultTabIdUrlStringTabPosition(const std::optional<std::string>& tabId,
                                                const std::optional<std::string>& urlString, int position,
                                                bool loginRequired);
  void initWithDefaultTabIdAndUrlStringLoginRequired(const std::string& tabId,
                                                     const std::optional<std::string>& urlString,
                                                     bool loginRequired) override;

  // --- View --------------------------------------------------------------------------------------
  void loadView() override;
  void viewDidLoad() override;
  void viewDidUnload() override;
  bool shouldAutorotateToInterfaceOrientation(host::InterfaceOrientation orientation) override;
  void willRotateToInterfaceOrientation(host::InterfaceOrientation to, double duration) override;
  void didRotateFromInterfaceOrientation(host::InterfaceOrientation from) override;

  // --- LMMainNavControllerInterface ---------------------------------------------------------------
  void genericTableViewControllerFailedToLoadPage(LMGenericTableViewController& page) override;
  void genericTableViewControllerLoadedPage(LMGenericTableViewController& page) override;
  void genericTableViewControllerGotTouchPoint(host::Point point, LMGenericTableViewController& page,
                                               host::ui::View& view) override;
  void genericTableViewControllerGotBackNav() override;
  void displayIncomingPushNotice(const std::string& notice, const std::string& urlString,
                                 const std::string& tabId) override;
  void activateGlobalNavUiAsGuestWithTabIdAndUrlString(bool asGuest, const std::string& tabId,
                                                       const std::optional<std::string>& urlString) override;
  void activateBasicNavUiWithTab(bool withTab) override;
  void pushViewWithNoStackPush(LMUIDescriptionPtr page, const std::optional<std::string>& tabId,
                               int animation, bool noStackPush) override;
  void popViewWithAnimation(int animation) override;
  bool goBack() override;
  void initiateImagePickerWithType(unsigned sourceType, const std::string& urlString, const host::Rect& rect,
                                   host::ui::View* view) override;
  std::optional<std::string> tabUrlStringForTabId(const std::string& tabId) override;

  // --- Bar -----------------------------------------------------------------------------------------
  // The page controller shown in the top popover; null when there is none.
  LMGenericTableViewController* currentDisplayedGenericTableViewController() const;
  // A new bar from the left skin slides in over the old one; there is no bottom bar.
  void useNavBarWithLeftSkin(const std::string& leftSkin, const std::string& bottomSkin);
  // Only the left bar has items.
  const host::Dictionary* skinItemForId(const std::string& itemId, bool isLeft) const;
  const host::Value* skinObjectForKey(const std::string& key, const std::string& itemId, bool isLeft) const;
  std::optional<std::string> defaultTabUrlString();
  void setPadTabPosition(int position);
  // lazy: nothing is done when the button already is as asked.
  void setBackButtonDisabled(bool disabled, bool lazy);
  bool isBackButtonDisabled() const;
  // The screen layer: intercept spreads it over the whole screen behind the bar and the popovers
  // (else it shrinks to the bar); opaque tints it.
  void updateMainViewShouldIntercept(bool intercept, bool opaque);
  // Slides the bar out, then runs done on a later turn. Without a bar, done runs on a later turn
  // at once: there is nothing to wait for.
  void animatePadBarOutOfViewAndTell(std::function<void()> done);

  // --- Popover stack -------------------------------------------------------------------------------
  void addPopoverToStack(host::ui::PopoverController& popover, const host::Rect& normalisedRect);
  // rect from view's coordinates into the screen layer's.
  host::Rect normalisedRectForRect(const host::Rect& rect, const host::ui::View* view) const;
  // The content view of every open popover, then the screen layer.
  std::vector<host::ui::Ref<host::ui::View>> popoverPassthroughViews() const;
  // The view that draws the popover; null before it shows.
  static host::ui::View* popoverViewForController(const host::ui::PopoverController& popover);
  void rearrangePopoversWithForce(bool force, bool leaveGap);
  void dimPopovers();
  void clearAllPopoversAndTellClient(bool tell);
  void clearLastPopover();
  void clearPopover(host::ui::PopoverController& popover);
  void delayedAddPopover(host::ui::PopoverController& popover);
  void tellClientiPadPopoversActivated();
  void tellClientiPadPopoversDeactivated();
  // The scroll offset of the top popover's page; (0, 0) without one.
  host::Point getCurrentRowOffset() const;

  // --- Events --------------------------------------------------------------------------------------
  void skinnedViewButtonPressedWithId(LMSkinnedView& view, const std::string& itemId,
                                      const std::string& itemType,
                                      const std::optional<std::string>& themeUrl) override;
  // A touch on the screen layer: one that lands on the bar is handed to it, any other closes the
  // popovers.
  void do_bigButton(LMEventButton& button);
  void fetchUpdateNotification(const host::Notification& notification);
  void animationDidStop(const std::string& name, bool finished, void* context) override;
  // A touch outside never dismisses a popover by itself.
  bool popoverControllerShouldDismissPopover(host::ui::PopoverController&) override { return false; }
  void popoverControllerDidDismissPopover(host::ui::PopoverController& popover) override;
  // The push notice's answer: "OK" opens its page on the challenges tab.
  void alertViewClickedButtonAtIndex(host::ui::AlertView& alert, int buttonIndex) override;
  void imagePickerControllerDidFinishPickingMediaWithInfo(host::ui::ImagePickerController& picker,
                                                          const host::ui::ImagePickerInfo& info) override;
  void imagePickerControllerDidCancel(host::ui::ImagePickerController& picker) override;
  // The image's centred square at 114 x 114 points as a JPEG of quality 0.8, posted to the URL the
  // picker was started for; the answer replaces the page that asked for it.
  void doImagePickerWithImage(host::ui::Image& image);
  void twitterSessionRequiredPageRefresh() override;

  // --- State -----------------------------------------------------------------------------------------
  LMSkinnedView* _leftBarView() const { return m_leftBarView.get(); }
  LMSkinnedView* _outgoingBarView() const { return m_outgoingBarView.get(); }
  const std::optional<host::Dictionary>& _leftBarSkin() const { return m_leftBarSkin; }
  const LMUIDescriptionPtr& _pendingUIDescription() const { return m_pendingUIDescription; }
  const std::vector<PopoverRecord>& _popoverInfoStack() const { return m_popoverInfoStack; }
  const std::optional<std::string>& _defaultTabId() const { return m_defaultTabId; }
  const std::optional<std::string>& _selectedTabId() const { return m_selectedTabId; }
  const std::optional<std::string>& _pendingUrlString() const { return m_pendingUrlString; }
  int _currentPadTabPosition() const { return m_currentPadTabPosition; }
  bool _uiHasBeenActivated() const { return m_uiHasBeenActivated; }
  bool _isFirstPageOfSession() const { return m_isFirstPageOfSession; }
  bool _backgroundThreadRunning() const { return m_backgroundThreadRunning; }
  bool _tabViewGotButton() const { return m_tabViewGotButton; }
  bool _popoversActivatedBuffer() const { return m_popoversActivatedBuffer; }
  bool _recreatePopoverPostOrientation() const { return m_recreatePopoverPostOrientation; }
  const std::optional<std::string>& _urlPostOrientation() const { return m_urlPostOrientation; }
  float _firstPopoverNormalisedX() const { return m_firstPopoverNormalisedX; }
  float _firstPopoverGap() const { return m_firstPopoverGap; }
  float _lastPopoverShift() const { return m_lastPopoverShift; }
  host::ui::PopoverController* _lastPopoverAdded() const { return m_lastPopoverAdded; }
  LMEventButton* _bigButton() const { return m_bigButton; }

 protected:
  LMGenericTableViewController* shownPageController() const override {
    return currentDisplayedGenericTableViewController();
  }
  // A tablet shows a refreshed page in a popover of its own, whether or not one is up.
  void refreshPageWithUrl(const std::string& url, int32_t viewType) override;

 private:
  friend struct NavControllerProbe;  // the tests' look inside

  host::ui::Ref<LMSkinnedView> m_leftBarView;
  host::ui::Ref<LMSkinnedView> m_outgoingBarView;
  std::optional<host::Dictionary> m_leftBarSkin;
  LMUIDescriptionPtr m_pendingUIDescription;
  std::vector<PopoverRecord> m_popoverInfoStack;
  std::optional<std::string> m_defaultTabId;
  std::optional<std::string> m_selectedTabId;
  std::optional<std::string> m_pendingUrlString;
  int m_currentPadTabPosition = POSITION_SHOWN;
  bool m_uiHasBeenActivated = false;
  bool m_isFirstPageOfSession = false;
  std::atomic<bool> m_backgroundThreadRunning{false};
  bool m_tabViewGotButton = false;
  bool m_popoversActivatedBuffer = false;
  bool m_recreatePopoverPostOrientation = false;
  std::optional<std::string> m_urlPostOrientation;
  float m_firstPopoverNormalisedX = 0;
  float m_firstPopoverGap = 0;
  float m_lastPopoverShift = 0;
  host::ui::PopoverController* m_lastPopoverAdded = nullptr;  // held by its record
  LMEventButton* m_bigButton = nullptr;                       // held by the root view
  std::function<void()> m_animateOut;
  // The bar's slides tell this controller when they end.
  LMAnimationHold m_animationHold{*this};
  host::ui::Ref<host::ui::AlertView> m_noticeAlert;
  // The hosts of the text-message, redirect and input-cover flows.
  host::RunLoop::TimerId m_reopenPopoverTimer = 0;

  bool isGlobalMode() const { return m_uiHasBeenActivated; }
  void observeFetchesOf(const std::string& name);
  void stopObserving();
  host::Size barSize() const;
  void barDidSlideIn();
  // The anchor item of a page pushed on tabId (none: no tab), and the tab passed on.
  std::pair<host::Rect, std::optional<std::string>> anchorForPush(const std::optional<std::string>& tabId,
                                                                  bool noStackPush) const;
  void pushViewFromRect(LMUIDescriptionPtr page, const std::optional<std::string>& tabId, int animation,
                        const host::Rect& rect, host::ui::View* view, bool noStackPush);
  void presentPagePopover(host::ui::Ref<LMGenericTableViewController> pageController,
                          const host::Rect& anchor, host::ui::View* view);
  // Presents the popover from rect in view, narrowed for the stack, and stacks it.
  void presentAndStack(host::ui::PopoverController& popover, const host::Rect& rect, host::ui::View* view);
  void afterRearrangement();
  // Dismisses the record's popover; it goes at the end of the turn.
  static void dismiss(PopoverRecord& record, bool animated);
  void releaseBarPress();
  // The tab's page on a later turn; presses are dropped until then.
  void doOpenUrlOnTab(const std::optional<std::string>& link);
  void doDoOpenUrlOnTab(const std::optional<std::string>& link);
  void updateNavigationDescription(const std::string& url);
  void doRemoveLastPopoverForOrientationChange();
  void doOpenLastPopoverForOrientationChange(const std::optional<std::string>& url);
  void closeScreens();
  void dropNoticeAlert();
};

#endif
