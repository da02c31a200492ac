#ifndef LMMAINNAVCONTROLLERINTERFACE_H
#define LMMAINNAVCONTROLLERINTERFACE_H

#include <host/Geometry.h>
#include <host/Value.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host::ui {
class View;
}
class LMGenericTableViewController;
class LMModalViewDelegate;
class LMUIDescription;

// The link notification: every item the user selects on a page, and every link item of a skinned
// view, is posted under NOTIFICATION with its sender (the page controller or the skinned view) as
// object and these user-info keys; only URL is required.
namespace LMTableLink {
inline constexpr const char* NOTIFICATION = "tablelink";
inline constexpr const char* URL = "url";                    // the item's link ("href")
inline constexpr const char* SOURCE_URL = "sourceurl";       // the page that holds the item
inline constexpr const char* RECT = "rect";                  // the item's rectangle in VIEW, as text
inline constexpr const char* VIEW = "view";                  // the view that holds the item
inline constexpr const char* NO_STACK_PUSH = "nostackpush";  // present: no history, no animation
inline constexpr const char* FORM_SUBMIT = "formsubmit";     // present: post the form as JSON
inline constexpr const char* FORM_SUBMIT_URL_ENCODED = "formsubmiturlencoded";
inline constexpr const char* IMAGE_SUBMIT_LIBRARY = "imagesubmitlibrary";
inline constexpr const char* IMAGE_SUBMIT_CAMERA = "imagesubmitcamera";
inline constexpr const char* IMAGE_SUBMIT_ALBUM = "imagesubmitalbum";
inline constexpr const char* PUBLISH_INFO = "publishinfo";  // for the Facebook publish action
inline constexpr const char* SMS_TEXT = "sms-text";         // body of a text message
// The link that opens the text-message composer, for the recipient after its next slash.
inline constexpr const char* CREATE_SMS = "lumen://create-sms";
}  // namespace LMTableLink

// A page's form values keyed by the elements' "formid"; one per page URL, shared by the page
// controller and the skinned views of the page (which keep a plain pointer to it).
using LMFormModel = std::shared_ptr<host::Dictionary>;
using LMUIDescriptionPtr = std::shared_ptr<LMUIDescription>;

// What the session and the page controllers ask of a top-level navigation controller (phone,
// tablet or pull-in overlay). Tab ids and URLs that may be missing are optional; animation codes
// are the phone controller's 0 to 4. The operations under "Optional" do nothing unless a
// controller overrides them.
class LMMainNavControllerInterface {
 public:
  virtual ~LMMainNavControllerInterface() = default;

  // Two-step construction, as the controllers are made and then opened on a tab. The first two
  // forms are the third with no page and with a page of the logged-in navigation.
  virtual void initWithDefaultTabId(const std::string& tabId) {
    initWithDefaultTabIdAndUrlString(tabId, std::nullopt);
  }
  virtual void initWithDefaultTabIdAndUrlString(const std::string& tabId,
                                                const std::optional<std::string>& urlString) {
    initWithDefaultTabIdAndUrlStringLoginRequired(tabId, urlString, true);
  }
  // loginRequired: the page belongs to the logged-in navigation, not to the basic one.
  virtual void initWithDefaultTabIdAndUrlStringLoginRequired(const std::string& tabId,
                                                             const std::optional<std::string>& urlString,
                                                             bool loginRequired) = 0;

  // The page could not be shown: back one page, or close the screens at the first.
  virtual void genericTableViewControllerFailedToLoadPage(LMGenericTableViewController& page) = 0;
  // The page, or a dialog over it, is shown.
  virtual void genericTableViewControllerLoadedPage(LMGenericTableViewController& page) = 0;
  virtual void displayIncomingPushNotice(const std::string& text, const std::string& urlString,
                                         const std::string& tabId) = 0;
  // Loads, or fetches again, the controller's own navigation description.
  virtual void loadUiDescription() = 0;
  // urlString none: the tab's page.
  virtual void activateGlobalNavUiAsGuestWithTabIdAndUrlString(
      bool asGuest, const std::string& tabId, const std::optional<std::string>& urlString) = 0;
  virtual void activateGlobalNavUiAsGuestWithTabId(bool asGuest, const std::string& tabId) {
    activateGlobalNavUiAsGuestWithTabIdAndUrlString(asGuest, tabId, std::nullopt);
  }
  virtual void activateBasicNavUiWithTab(bool withTab) = 0;
  // tabId none: the current tab.
  virtual void pushView(LMUIDescriptionPtr description, const std::optional<std::string>& tabId,
                        int animation) {
    pushViewWithNoStackPush(std::move(description), tabId, animation, false);
  }
  // noStackPush: the page does not go onto the history.
  virtual void pushViewWithNoStackPush(LMUIDescriptionPtr description,
                                       const std::optional<std::string>& tabId, int animation,
                                       bool noStackPush) = 0;
  virtual void popViewWithAnimation(int animation) = 0;
  // sourceType: 0 photo library, 1 camera, 2 saved photos album; rect and view anchor a popover.
  virtual void initiateImagePickerWithType(unsigned sourceType, const std::string& urlString,
                                           const host::Rect& rect, host::ui::View* view) = 0;
  virtual void initiateFacebookLogin() = 0;
  virtual void initiateFacebookLogout() = 0;
  virtual void initiateFacebookPublish(const host::Dictionary& info) = 0;
  virtual void initiateTwitterLogin() = 0;
  // remainder: what followed "lumen://twitterlogout" in the link.
  virtual void initiateTwitterLogout(const std::string& remainder) = 0;
  virtual void initiateTwitterProcessPin(const std::optional<std::string>& pin) = 0;
  virtual void initiateSendSMSMessage(const std::optional<std::string>& body,
                                      const std::vector<std::string>& recipients) = 0;
  // Follows the URL's redirects inside the application and opens the final URL.
  virtual void initiateAffiliateRedirect(const std::string& url) = 0;
  // The page on top; null when none is shown.
  virtual LMUIDescriptionPtr currentDisplayedUiDescription() = 0;
  virtual void clearTopTableSelection() = 0;
  virtual void blockUserInput(bool block) = 0;
  virtual void displayDialogWithUiDescription(LMUIDescriptionPtr dialog, LMModalViewDelegate* delegate) = 0;
  virtual std::optional<std::string> tabUrlStringForTabId(const std::string& tabId) = 0;

  // Optional.
  // A touch on the page's dimming layer, at point in view.
  virtual void genericTableViewControllerGotTouchPoint(host::Point /*point*/,
                                                       LMGenericTableViewController& /*page*/,
                                                       host::ui::View& /*view*/) {}
  // The back button of a page's back bar.
  virtual void genericTableViewControllerGotBackNav() {}
  // The Back key while the screens show: back one page, on the first page the screens close.
  // Answers whether the key was taken.
  virtual bool goBack() { return false; }
  virtual void prefetchUrlLoaded() {}
  virtual void noPrefetchUrlsToLoad() {}
  // A page posted from the page at urlString is shown: that page's form model goes.
  virtual void removeUrlStringFromFormModel(const std::string& /*urlString*/) {}
};

#endif
