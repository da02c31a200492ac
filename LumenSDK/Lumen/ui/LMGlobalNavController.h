#ifndef LMGLOBALNAVCONTROLLER_H
#define LMGLOBALNAVCONTROLLER_H

#include "LMActionFlows.h"
#include "LMAnimationHold.h"
#include "LMFacebookDelegate.h"
#include "LMGenericTableViewController.h"
#include "LMModalViewController.h"
#include "LMNavControllerBase.h"
#include "LMSMSDelegate.h"
#include "LMSkinnedView.h"
#include "LMTwitterDelegate.h"
#include "LMUIDescription.h"

#include <host/Geometry.h>
#include <host/NotificationCenter.h>
#include <host/Value.h>
#include <host/ui/Animation.h>
#include <host/ui/ImagePickerController.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

class LMImagePickerUnderlay;

// The phone's top-level controller of the client's screens. It shows one server page at a time in
// a 320 x 320 page area with a navigation bar drawn from a skin beside it: below the page in
// portrait, to its left in landscape. The bar's tabs switch between the service's sections, its
// back button walks back through the page history and its close button closes the screens.
//
// The game's view never turns, so neither does this controller's: it lays itself out for a
// 320 x 480 screen and turns its root view with the session's workaround transform; all geometry
// here is in the controller's own unturned coordinates.
//
// Two modes: the global one (bars "globalnav_portrait" / "globalnav_landscape"), in which the
// player counts as having opened the screens, and the basic one ("basicnav_*"), which shows the
// splash or log-out page and whose back button closes the screens when there is nowhere to go
// back to. Main thread only, apart from the short hop of a tab press.
class LMGlobalNavController : public LMNavControllerBase,
                              public LMSkinnedViewDelegate,
                              public host::ui::AnimationDelegate,
                              public LMModalViewDelegate,
                              public host::ui::ImagePickerControllerDelegate {
 public:
  // Page animations of pushView and popViewWithAnimation; any other code slides as FROM_RIGHT.
  enum PageAnimation {
    ANIMATION_NONE = 0,
    ANIMATION_FROM_RIGHT = 1,
    ANIMATION_FROM_BELOW = 2,
    ANIMATION_FROM_LEFT = 3,
    ANIMATION_BACK = 4,  // the current page slides out to the right over the previous one
  };
  static const char* const INCOMING_VIEW_ANIMATION;  // "incomingview"
  static constexpr float SCREEN_SHORT_SIDE = 320;
  static constexpr float SCREEN_LONG_SIDE = 480;
  static constexpr float BAR_DEPTH = 160;
  static constexpr float PAGE_SIDE = 320;
  // The page's height while the keyboard is out.
  static constexpr float KEYBOARD_PAGE_HEIGHT_PORTRAIT = 265;
  static constexpr float KEYBOARD_PAGE_HEIGHT_LANDSCAPE = 159;

  // Made, then opened on a tab with one of the init operations; the view is built when the
  // session puts it into the window.
  explicit LMGlobalNavController(LMScreenParts& parts);
  ~LMGlobalNavController() override;

  // Opens on the tab; the page (none: the tab's page) belongs to the global navigation when
  // loginRequired, else to the basic one. Logs the tab's activation.
  void initWithDefaultTabIdAndUrlStringLoginRequired(const std::string& tabId,
                                                     const std::optional<std::string>& urlString,
                                                     bool loginRequired) override;

  // --- View ------------------------------------------------------------------------------------
  void loadView() override;
  bool shouldAutorotateToInterfaceOrientation(host::InterfaceOrientation orientation) override;
  void willRotateToInterfaceOrientation(host::InterfaceOrientation to, double duration) override;
  void didRotateFromInterfaceOrientation(host::InterfaceOrientation from) override;

  // --- LMMainNavControllerInterface ---------------------------------------------------------------
  void genericTableViewControllerFailedToLoadPage(LMGenericTableViewController& page) override;
  void genericTableViewControllerLoadedPage(LMGenericTableViewController&) override {}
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

  // --- Bars and pages ----------------------------------------------------------------------------
  std::optional<std::string> defaultTabUrlString();
  // Both bars made anew from the skins, with the navigation description's items when it has data.
  void useNavBarWithPortraitSkin(const std::string& portraitSkin, const std::string& landscapeSkin);
  // The portrait skin is searched in both orientations.
  const host::Dictionary* skinItemForId(const std::string& itemId, bool inPortrait) const;
  const host::Value* skinObjectForKey(const std::string& key, const std::string& itemId,
                                      bool forPortrait) const;
  // Where a page starts and ends for the animation code.
  host::Rect rectForBeforeAnimation(int animation);
  host::Rect rectForAfterAnimation(int animation);
  // lazy: nothing is done when the button already is as asked.
  void setBackButtonDisabled(bool disabled, bool lazy);
  bool isBackButtonDisabled() const;
  // The page on screen leaves its superview and goes at the end of the turn.
  void setPrimaryViewControllerNil();
  // The scroll offset of the page on screen's table; (0, 0) without a page.
  host::Point getCurrentRowOffset() const;

  // --- Notices -----------------------------------------------------------------------------------
  void fetchUpdateNotification(const host::Notification& notification);
  void keyboardWillAppearNotification(const host::Notification& notification);
  void keyboardWillDisappearNotification(const host::Notification& notification);

  // --- Delegates ---------------------------------------------------------------------------------
  void skinnedViewButtonPressedWithId(LMSkinnedView& view, const std::string& itemId,
                                      const std::string& itemType,
                                      const std::optional<std::string>& themeUrl) override;
  void animationDidStop(const std::string& name, bool finished, void* context) override;
  // The push notice's answer: "button1" opens its page from below on its tab.
  void modalViewControllerButtonPressedWithId(LMModalViewController& dialog,
                                              const std::string& buttonId) override;
  // The picker's answers: a picked image is posted; either way the picker goes, and its underlay
  // 2 seconds later.
  void imagePickerControllerDidFinishPickingMediaWithInfo(host::ui::ImagePickerController& picker,
                                                          const host::ui::ImagePickerInfo& info) override;
  void imagePickerControllerDidCancel(host::ui::ImagePickerController& picker) override;
  // The image's centred square at 114 x 114 points as a JPEG of quality 0.8, posted to the URL the
  // picker was started for; the answer replaces the page on screen.
  void doImagePickerWithImage(host::ui::Image& image);
  void clearUnderlayTimerMethod();
  // The redirect controller's completion: it goes, and the page on screen clears its selection.

  // --- State ---------------------------------------------------------------------------------------
  LMSkinnedView* _portraitNavBarView() const { return m_portraitNavBarView.get(); }
  LMSkinnedView* _landscapeNavBarView() const { return m_landscapeNavBarView.get(); }
  LMGenericTableViewController* _primaryViewController() const { return m_primaryViewController.get(); }
  LMGenericTableViewController* _incomingViewController() const { return m_incomingViewController.get(); }
  const std::optional<host::Dictionary>& _portraitSkin() const { return m_portraitSkin; }
  const std::optional<host::Dictionary>& _landscapeSkin() const { return m_landscapeSkin; }
  const std::optional<std::string>& _defaultTabId() const { return m_defaultTabId; }
  const std::optional<std::string>& _selectedTabId() const { return m_selectedTabId; }
  bool _keyboardIsOut() const { return m_keyboardIsOut; }
  bool _uiHasBeenActivated() const { return m_uiHasBeenActivated; }
  bool _isFirstPageOfSession() const { return m_isFirstPageOfSession; }
  bool _backgroundThreadRunning() const { return m_backgroundThreadRunning; }
  LMModalViewController* _modalViewController() const { return m_modalViewController.get(); }
  const std::optional<std::string>& _pendingTabId() const { return m_pendingTabId; }

 protected:
  LMGenericTableViewController* shownPageController() const override { return m_primaryViewController.get(); }

 private:
  friend struct NavControllerProbe;  // the tests' look inside

  host::ui::Ref<LMSkinnedView> m_portraitNavBarView;
  host::ui::Ref<LMSkinnedView> m_landscapeNavBarView;
  host::ui::Ref<LMGenericTableViewController> m_primaryViewController;
  host::ui::Ref<LMGenericTableViewController> m_incomingViewController;
  std::optional<host::Dictionary> m_portraitSkin;
  std::optional<host::Dictionary> m_landscapeSkin;
  std::optional<std::string> m_defaultTabId;
  std::optional<std::string> m_selectedTabId;
  bool m_keyboardIsOut = false;
  bool m_uiHasBeenActivated = false;
  bool m_isFirstPageOfSession = false;
  std::atomic<bool> m_backgroundThreadRunning{false};
  host::ui::Ref<LMModalViewController> m_modalViewController;  // the push notice
  std::optional<std::string> m_pendingImageUrlString;
  // The push notice's page and tab, kept apart from the other flows' pending URLs.
  std::optional<std::string> m_pendingTabId;
  std::optional<std::string> m_pendingNoticeUrlString;
  // The page animations tell this controller when they end: it stays until then.
  LMAnimationHold m_animationHold{*this};

  static bool isLandscape(int orientation) { return orientation == 3 || orientation == 4; }
  bool sessionIsLandscape() const;
  // The origin of the page area.
  static host::Point pageHome(bool landscape);
  host::Rect pageFrame(bool landscape) const;
  void observeFetchesOf(const std::string& name);
  void useBasicNavBars();
  void useGlobalNavBars();
  void showBarFor(bool landscape);
  void forEachBar(const std::function<void(LMSkinnedView&)>& apply);
  // The tab shown pressed for tabId: it, else "profiletab" or "splashtab" where the skin has them.
  std::string tabShownPressedFor(const std::string& tabId) const;
  void promoteIncomingPage();
  void closeScreens();
  // The tab's page, opened on a later turn; presses are dropped until then.
  void openUrlOnTab(const std::optional<std::string>& link);
  void doDoOpenUrlOnTab(const std::optional<std::string>& link);
  void dropNoticeDialog();
  void closeImagePicker();
  void applyPageFrame();
  // The navigation description freshly cached: the bars take its element.
  void updateNavigationDescription(const std::string& url);
  void stopObserving();
};

#endif
