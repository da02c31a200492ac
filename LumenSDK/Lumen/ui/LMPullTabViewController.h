#ifndef LMPULLTABVIEWCONTROLLER_H
#define LMPULLTABVIEWCONTROLLER_H

#include "LMActionFlows.h"
#include "LMAnimationHold.h"
#include "LMFacebookDelegate.h"
#include "LMGenericTableViewController.h"
#include "LMNavControllerBase.h"
#include "LMSMSDelegate.h"
#include "LMSkinnedView.h"
#include "LMTwitterDelegate.h"
#include "LMUIDescription.h"

#include <host/AffineTransform.h>
#include <host/Geometry.h>
#include <host/NotificationCenter.h>
#include <host/RunLoop.h>
#include <host/Value.h>
#include <host/ui/Animation.h>
#include <host/ui/ImagePickerController.h>
#include <host/ui/ImageView.h>
#include <host/ui/PopoverController.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LMImagePickerUnderlay;
class LMRedirectViewController;
class LMSMSViewController;

// Told once, after the overlay's view has left the window; the delegate may then let the
// controller go (but not from inside this call).
class LMPullTabViewControllerDelegate {
 public:
  virtual ~LMPullTabViewControllerDelegate() = default;
  virtual void onPullTabViewControllerDeactivated() = 0;
};

// The overlay's own view: transparent over the whole window, it takes a touch only where one of
// its shown subviews (the strip of the current orientation) lies, so the game keeps every touch
// around the strip.
class LMPullTabView : public host::ui::View {
 public:
  using host::ui::View::View;
  bool pointInside(host::Point point, const host::ui::Event* event) const override;
};

// The overlay pulled in from one screen edge over the running game: a strip of tabs lies on the
// edge, and a tab press slides the strip, with a page of the service in it, into the screen. The
// third top-level navigation controller beside the phone and tablet ones.
//
// The strip is drawn from one of two skins (portrait and landscape; one of them shows) and is
// moved by translating it by the opposite of the signed pull-in offset of its state:
//   0 hidden, 1 contracted (the tabs only), 2 banner (one row of the page, single-stage
//   overlays only), 3 expanded (the whole page).
// Edges: 0 bottom, 1 right, 2 top, 3 left. Geometry is in the overlay view's unturned
// coordinates; the view itself is turned by the session's workaround transform.
//
// The overlay itself (views, geometry, states, tabs, banner, rotation, keyboard, teardown) is
// LMPullTabViewController.cpp; page navigation and the link actions are LMPullTabNavigation.cpp.
// Main thread only, apart from the short hops of a tab's page and the image picker.
class LMPullTabViewController : public LMNavControllerBase,
                                public LMSkinnedViewDelegate,
                                public host::ui::AnimationDelegate,
                                public host::ui::ImagePickerControllerDelegate,
                                public host::ui::PopoverControllerDelegate {
 public:
  enum Edge { EDGE_BOTTOM = 0, EDGE_RIGHT = 1, EDGE_TOP = 2, EDGE_LEFT = 3 };
  enum State { STATE_HIDDEN = 0, STATE_CONTRACTED = 1, STATE_BANNER = 2, STATE_EXPANDED = 3 };
  // Page animations of pushView and popViewWithAnimation; any other code slides forward.
  enum PageAnimation { ANIMATION_NONE = 0, ANIMATION_FORWARD = 2, ANIMATION_BACK = 4 };

  // Animation names; each also selects what happens when its move ends.
  static const char* const ANIM_EXPAND_TO_CONTRACTED;  // "pull_expand_0"
  static const char* const ANIM_EXPAND_TO_BANNER;      // "pull_expand_1"
  static const char* const ANIM_EXPAND_TO_EXPANDED;    // "pull_expand_2"
  static const char* const ANIM_CONTRACT;              // "pull_contract"
  static const char* const ANIM_DEACTIVATE;            // "deactivate"
  static const char* const ANIM_RESIZE;                // "resize"
  static const char* const ANIM_KEYBOARD;              // "keyboardDisplay"
  static const char* const ANIM_INCOMING_VIEW;         // "incomingview"

  // Pull-in distances.
  static constexpr float CONTRACTED_DISTANCE = 25;
  static constexpr float BANNER_WAITING_DISTANCE = 84;
  static constexpr float BANNER_MARGIN = 9;
  static constexpr float EXPANDED_ALONG_LONG_SIDE = 354;
  static constexpr float EXPANDED_ALONG_SHORT_SIDE = 320;
  static constexpr float PAGE_SIDE = 320;
  // The banner's row sits this far below the strip's top, at this share of the page's width.
  static constexpr float BANNER_ROW_TOP = 34;
  static constexpr float BANNER_WIDTH_SCALE = 0.98f;
  static constexpr double BANNER_STEP_SECONDS = 5.0;

  // Builds the view and puts it into parentView at once; the first page opens on a later turn,
  // so settings made right after creation (two-stage mode, leaderboard id) count. launchUrl is
  // not used. frameData: the edge's "overlay_position" description, when the theme has one.
  LMPullTabViewController(LMScreenParts& parts, LMPullTabViewControllerDelegate* delegate,
                          const std::string& landscapeSkinName, const std::string& portraitSkinName,
                          host::ui::View* parentView, int edge, int initialState,
                          const std::optional<std::string>& launchUrl,
                          std::optional<host::Dictionary> frameData);
  ~LMPullTabViewController() override;

  // --- Life -----------------------------------------------------------------------------------------
  // Animated: slides out in 0.15 s and goes when the move ends; else goes at once.
  void deactivateWithAnimation(bool animated);
  void resetLumenPullTabState();
  // The tab toggle, from the hidden state only.
  void showPullTab();
  // The tab toggle.
  void changeState();
  // fromState is not used. The strip takes the Back key while it is open, from the moment it opens.
  void changeStateFrom(int fromState, int toState, double duration,
                       const std::optional<std::string>& animRef);
  // The page goes, the overlay is torn down and leaves the window, and the delegate is told.
  void doDeactivation();
  void cleanUp();
  // The Back key is the strip's while it is open (expanded or showing its banner).
  void takeBackKeyWhileOpen();
  // End of a state move, whether finished or cut short.
  void pullTabStateChangeComplete(const std::string& animRef, bool finished, void* context);

  // --- Geometry ----------------------------------------------------------------------------------
  host::Point offsetForState(int state);
  // The page view's transform in place (true) or pushed out along the strip (false).
  host::AffineTransform transformForAnimation(bool inPlace);
  host::Rect rectForOrientation(int orientation);
  // The frame data's frame for the orientation name; the first argument is not used.
  host::Rect rectFromThemeFile(const std::string& themeFile, const std::string& orientationName);
  host::Rect primaryViewRectForOrientation(int orientation);

  // --- Strips ------------------------------------------------------------------------------------
  void usePullTabWithPortraitSkin(const std::string& portraitSkinName, const std::string& landscapeSkinName);
  void attachOverlay();
  // The first item with itemId of the portrait or landscape skin (its name followed by suffix).
  std::optional<host::Dictionary> skinItemForId(const std::string& itemId, bool inPortrait,
                                                const std::optional<std::string>& suffix);
  // The first tab item of the portrait skin as {"href", "id"}; none without one.
  std::optional<host::Dictionary> findFirstTabUrlAndId();
  // The page leaves the screen and goes; the navigation description goes with it.
  void removePrimaryView();

  // --- Banner ------------------------------------------------------------------------------------
  void initBannerScroll();
  void doBannerScroll();
  void endBannerScroll();
  void setHeightAndTransformForBanner();
  float getHeightOfCurrentRow();

  // --- Rotation and keyboard ---------------------------------------------------------------------
  void willRotate(const host::Notification& notification);
  void didRotate(const host::Notification& notification);
  bool shouldAutorotateToInterfaceOrientation(host::InterfaceOrientation orientation) override;
  void keyboardWillAppearNotification(const host::Notification& notification);
  void keyboardWillDisappearNotification(const host::Notification& notification);
  void closeKeyboard();
  float keyboardSquishAmountForTableView();

  // --- Strip delegate ------------------------------------------------------------------------------
  void skinnedViewButtonPressedWithId(LMSkinnedView& view, const std::string& itemId,
                                      const std::string& itemType,
                                      const std::optional<std::string>& themeUrl) override;
  // The Back key while the strip is open (it takes the key only then): back a page, as the back
  // button goes, and from the first page the strip closes to its tabs, as its tab pressed again
  // closes it.
  bool goBack() override;
  std::optional<std::string> normalImageForTabOrButton(const host::Dictionary& item,
                                                       const std::string& itemId) override;
  std::optional<std::string> depressedImageForTabOrButton(const host::Dictionary& item,
                                                          const std::string& itemId) override;

  // --- View ----------------------------------------------------------------------------------------
  void loadView() override;

  // === Page navigation (LMPullTabNavigation.cpp) ===================================================

  // --- LMMainNavControllerInterface ------------------------------------------------------------------
  // Not supported by the overlay: does nothing.
  void initWithDefaultTabIdAndUrlStringLoginRequired(const std::string& tabId,
                                                     const std::optional<std::string>& urlString,
                                                     bool loginRequired) override;
  void genericTableViewControllerFailedToLoadPage(LMGenericTableViewController& page) override;
  void genericTableViewControllerLoadedPage(LMGenericTableViewController& page) override;
  void displayIncomingPushNotice(const std::string& notice, const std::string& urlString,
                                 const std::string& tabId) override;
  void loadUiDescription() override;
  void activateGlobalNavUiAsGuestWithTabIdAndUrlString(bool asGuest, const std::string& tabId,
                                                       const std::optional<std::string>& urlString) override;
  void activateGlobalNavUiAsGuestWithTabId(bool asGuest, const std::string& tabId) override;
  void activateBasicNavUiWithTab(bool withTab) override;
  void pushViewWithNoStackPush(LMUIDescriptionPtr page, const std::optional<std::string>& tabId,
                               int animation, bool noStackPush) override;
  void popViewWithAnimation(int animation) override;
  void initiateImagePickerWithType(unsigned sourceType, const std::string& urlString, const host::Rect& rect,
                                   host::ui::View* view) override;
  void blockUserInput(bool block) override;
  std::optional<std::string> tabUrlStringForTabId(const std::string& tabId) override;
  void genericTableViewControllerGotBackNav() override;
  void prefetchUrlLoaded() override;
  void noPrefetchUrlsToLoad() override;

  // --- Links, fetches and page transitions -------------------------------------------------------
  // Replaces the base's entry to the link dispatcher for this controller's links.
  void listItemSelectedNotification(const host::Notification& notification);
  void fetchUpdateNotification(const host::Notification& notification);
  // End of a page transition ("incomingview").
  void animationDidStop(const std::string& name, bool finished, void* context) override;
  host::Point getCurrentRowOffset() const;
  // A disabled back button is left out of both strips' rows; the overlay itself never disables it.
  void setBackButtonDisabled(bool disabled, bool lazy);
  bool isBackButtonDisabled() const;
  // Opening a tab's page: the page opens on a later turn of the main run loop.
  void doOpenUrlOnTab(const std::string& path);
  void doDoOpenUrlOnTab(const std::string& path);
  // The login handler's word after a change of player.
  void userSignedInChange();

  // --- Pictures -----------------------------------------------------------------------------------
  void closeImagePicker();
  void doImagePickerWithImage(host::ui::Image& image);
  void clearUnderlayTimerMethod();
  void imagePickerControllerDidFinishPickingMediaWithInfo(host::ui::ImagePickerController& picker,
                                                          const host::ui::ImagePickerInfo& info) override;
  void imagePickerControllerDidCancel(host::ui::ImagePickerController& picker) override;
  bool popoverControllerShouldDismissPopover(host::ui::PopoverController& popover) override;
  void popoverControllerDidDismissPopover(host::ui::PopoverController& popover) override;

  // === Properties ================================================================================
  LMPullTabViewControllerDelegate* _delegate() const { return m_delegate; }
  host::ui::View* _parentView() const { return m_parentView; }
  int fromEdge() const { return m_fromEdge; }
  void setFromEdge(int edge) { m_fromEdge = edge; }
  int _state() const { return m_state; }
  bool twoStageMode() const { return m_twoStageMode; }
  void setTwoStageMode(bool twoStage) { m_twoStageMode = twoStage; }
  const std::optional<std::string>& leaderboardId() const { return m_leaderboardId; }
  void setLeaderboardId(std::optional<std::string> leaderboardId) {
    m_leaderboardId = std::move(leaderboardId);
  }
  host::Point _offset() const { return m_offset; }
  host::Point _keyboardViewOffset() const { return m_keyboardViewOffset; }
  float _keyboardSquishAmount() const { return m_keyboardSquishAmount; }
  const std::optional<std::string>& _portraitPullTabLaunchString() const {
    return m_portraitPullTabLaunchString;
  }
  const std::optional<std::string>& _landscapePullTabLaunchString() const {
    return m_landscapePullTabLaunchString;
  }
  const std::optional<host::Dictionary>& _portraitSkin() const { return m_portraitSkin; }
  const std::optional<host::Dictionary>& _landscapeSkin() const { return m_landscapeSkin; }
  LMSkinnedView* _portraitPullTabView() const { return m_portraitPullTabView.get(); }
  LMSkinnedView* _landscapePullTabView() const { return m_landscapePullTabView.get(); }
  host::ui::ImageView* _portraitOverlay() const { return m_portraitOverlay.get(); }
  host::ui::ImageView* _landscapeOverlay() const { return m_landscapeOverlay.get(); }
  const std::optional<host::Dictionary>& _frameData() const { return m_frameData; }
  LMGenericTableViewController* _primaryViewController() const { return m_primaryViewController.get(); }
  LMGenericTableViewController* _incomingViewController() const { return m_incomingViewController.get(); }
  const std::optional<std::string>& _selectedTabId() const { return m_selectedTabId; }
  int _currentBannerRow() const { return m_currentBannerRow; }
  LMSkinnedView* _currentEditingItem() const { return m_currentEditingItem; }
  bool _backgroundThreadRunning() const { return m_backgroundThreadRunning; }
  const std::optional<std::string>& _pendingUrlString() const { return m_pendingUrlString; }
  unsigned _pendingImagePickerType() const { return m_pendingImagePickerType; }
  host::ui::PopoverController* _imagePickerPopover() const { return m_imagePickerPopover.get(); }
  // Whether a banner step is waiting on the run loop.
  bool isBannerStepPending() const { return m_bannerStepTimer != 0; }

 protected:
  LMGenericTableViewController* shownPageController() const override { return m_primaryViewController.get(); }
  // Made and dropped apart from the screens, the overlay names itself the social delegate.
  bool namesItselfSocialDelegate() const override { return true; }
  // Twitter's pages are asked for as the overlay's own; Facebook's as the full screens'.
  int32_t twitterPageViewType() const override;

 private:
  LMPullTabViewControllerDelegate* m_delegate = nullptr;
  host::ui::View* m_parentView = nullptr;
  int m_fromEdge = EDGE_BOTTOM;
  int m_initialState = STATE_HIDDEN;
  int m_state = STATE_HIDDEN;
  bool m_takesBackKey = false;  // while the strip is open, in front of the game
  bool m_twoStageMode = false;
  std::optional<std::string> m_leaderboardId;
  host::Point m_offset{0, 0};
  host::Point m_keyboardViewOffset{0, 0};
  float m_keyboardSquishAmount = 0;
  std::optional<std::string> m_portraitPullTabLaunchString;
  std::optional<std::string> m_landscapePullTabLaunchString;
  std::optional<host::Dictionary> m_portraitSkin;
  std::optional<host::Dictionary> m_landscapeSkin;
  host::ui::Ref<LMSkinnedView> m_portraitPullTabView;
  host::ui::Ref<LMSkinnedView> m_landscapePullTabView;
  host::ui::Ref<host::ui::ImageView> m_portraitOverlay;
  host::ui::Ref<host::ui::ImageView> m_landscapeOverlay;
  std::optional<host::Dictionary> m_frameData;
  host::ui::Ref<LMGenericTableViewController> m_primaryViewController;
  host::ui::Ref<LMGenericTableViewController> m_incomingViewController;
  std::optional<std::string> m_selectedTabId;
  int m_currentBannerRow = 0;
  LMSkinnedView* m_currentEditingItem = nullptr;
  std::atomic<bool> m_backgroundThreadRunning{false};
  std::optional<std::string> m_pendingUrlString;
  std::atomic<unsigned> m_pendingImagePickerType{0};
  host::ui::Ref<host::ui::PopoverController> m_imagePickerPopover;
  host::RunLoop::TimerId m_bannerStepTimer = 0;
  // The composer, redirect and picker hosts and the social log-ins, as every navigation controller
  // has them.
  // Keeps the controller while a page transition it hears runs.
  LMAnimationHold m_animationHold{*this};
  // Counts the animated pushes; the latest one's transition is the one running.
  unsigned m_pageTransition = 0;

  // --- Shared by both halves -----------------------------------------------------------------
  static bool isLandscape(int orientation) { return orientation == 3 || orientation == 4; }
  bool sessionIsLandscape() const;
  // The strip of the current orientation; null before the strips are built.
  LMSkinnedView* visibleStrip() const;
  void forEachStrip(const std::function<void(LMSkinnedView&)>& apply);
  // The page view, null without a page.
  host::ui::View* primaryView() const;
  // The service's page for path with "inTabbedView" = "1".
  std::string pageUrlForPath(const std::string& path) const;
  void observeFetchManager();
  // The page goes from the screen; the navigation description stays.
  void dropPrimaryPage();

  // --- The overlay's own -----------------------------------------------------------------------
  // Width and height of the overlay view for the device and the session's orientation.
  host::Size overlaySize() const;
  void placeOverlayView();
  void showStripFor(bool landscape);
  void translateStrips(float dx, float dy);
  // The distance the strip of state is pulled in.
  float distanceForState(int state);
  void scheduleBannerStep();
  void cancelBannerStep();
  host::ui::Ref<host::ui::ImageView> foregroundImageFor(bool portrait);
  // Hears the ends of the state moves (kept apart from the page transitions this controller hears
  // itself) and hands each to the controller that began it while that is alive.
  class StateMoveEnds;
  static StateMoveEnds& stateMoveEnds();

  // --- Page navigation ---------------------------------------------------------------------------
  // The page that slid in becomes the page shown.
  void promoteIncomingPage();
  // The animation context naming a page transition.
  static void* transitionContext(unsigned transition);
  void addIncomingPageView(host::ui::View& incoming, int animation);
  // The navigation description fetched fresh: the strips take its element (badges).
  void updateNavigationDescription(const std::string& url);
  // Opens url on the first tab of the strip, the history emptied and url fetched anew; nothing
  // without a tab. path none: the first tab's own page.
  void restartOnFirstTab(bool asGuest, const std::optional<std::string>& path);
};

#endif
