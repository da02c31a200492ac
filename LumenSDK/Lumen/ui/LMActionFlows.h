#ifndef LMACTIONFLOWS_H
#define LMACTIONFLOWS_H

#include "LMAbstractServerData.h"
#include "LMMainNavControllerInterface.h"

#include <host/NotificationCenter.h>
#include <host/RunLoop.h>
#include <host/ui/Image.h>
#include <host/ui/ImagePickerController.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class LMBlockUIViewController;
class LMFetchManagerLink;
class LMImagePickerUnderlay;
class LMPrivateSession;
class LMRedirectViewController;
class LMScreenParts;
class LMSMSDelegate;
class LMSMSViewController;

// The action flows that every top-level navigation controller (phone, tablet, pull-in overlay)
// carries out the same way: the link actions' remembered URLs consumed when their fetch completes,
// the text-message composer's host and the report of its result to the service, the picked
// picture's upload, the affiliate redirect's host, the input-blocking cover and the social
// log-ins, and on phones the image picker's underlay. What differs stays with each controller:
// where a tablet's image picker is hosted, when a picker closes, the push notice, which page a
// dialog goes to, the order of the fetch steps.
//
// A controller owns one LMActionFlows made with itself and acts on it through these operations;
// the flows reach back only through the owner's operations (LMActionFlowsOwner):
//  - currentDisplayedUiDescription(): the page on screen; null when no page controller is shown;
//  - pushViewWithNoStackPush(page, no tab, 0, YES): an answer shown in place of that page;
//  - clearTopTableSelection(): after a redirect ends;
//  - initiateAffiliateRedirect / initiateSendSMSMessage: what a fetch completion starts;
//  - _startChallengeUrl / _earnVCRedirectUrl / _createSmsUrl: the URLs the link actions wait for;
//  - handBackToMainThread: the hop before the picker shows;
//  - parts(): the client's parts (the session's Facebook, Twitter and forms parts, the fetch
//    manager).
// The owner is the redirect controller's delegate and names the composer host's delegate (itself,
// as a rule); it forwards SMSCompletedWithResult and affiliateRedirectComplete here. The hosts go
// with the flows. Main thread only.
class LMActionFlowsOwner : public LMMainNavControllerInterface {
 public:
  // The owner as the toolkit's object, which the redirect controller names its delegate.
  virtual host::ui::Object& asObject() = 0;
  virtual LMScreenParts& parts() const = 0;
  // The URLs the link actions wait for; the owner's fetch handling consumes them.
  virtual const std::optional<std::string>& _startChallengeUrl() const = 0;
  virtual void set_startChallengeUrl(std::optional<std::string> url) = 0;
  virtual const std::optional<std::string>& _earnVCRedirectUrl() const = 0;
  virtual void set_earnVCRedirectUrl(std::optional<std::string> url) = 0;
  virtual const std::optional<std::string>& _createSmsUrl() const = 0;
  virtual void set_createSmsUrl(std::optional<std::string> url) = 0;
  // Runs work on the main thread on a later turn, handed over by a short-lived thread, unless the
  // owner is gone by then.
  virtual void handBackToMainThread(std::function<void()> work) = 0;
};

class LMActionFlows {
 public:
  // Interpolation qualities of makeResizedImage.
  enum InterpolationQuality {
    INTERPOLATION_DEFAULT = 0,
    INTERPOLATION_NONE = 1,
    INTERPOLATION_LOW = 2,
    INTERPOLATION_HIGH = 3
  };

  // Both are plain pointers that must outlive the flows (members of the owner do).
  LMActionFlows(LMActionFlowsOwner& owner, LMSMSDelegate& smsDelegate);
  ~LMActionFlows();
  LMActionFlows(const LMActionFlows&) = delete;
  LMActionFlows& operator=(const LMActionFlows&) = delete;

  // --- Fetch completions ---------------------------------------------------------------------------
  // The URL a fetch notice is about: its "url", else the navigation description's URL; none
  // without either.
  static std::optional<std::string> urlOfFetchNotice(const host::Notification& notice,
                                                     const LMUIDescription* navigationDescription);
  // Each step consumes its remembered URL when url equals it and answers whether the handling of
  // the completion ends there; the owner runs them in its own order.
  // Start challenge: an answer without data confirms the challenge to the session and ends; one
  // with data goes on.
  bool startChallengeFetched(const std::string& url);
  // Earn-VC page: its "lumen-affiliate" starts a redirect; ends in every case.
  bool earnVCRedirectFetched(const std::string& url);
  // Create-SMS page: its "createsms" with "recipients" starts the composer with its "sms-text"
  // and ends; otherwise goes on.
  bool createSmsFetched(const std::string& url);
  // The three steps in the order of the full-screen controllers: start challenge, earn-VC page,
  // create-SMS page; whether one of them ended the handling.
  bool rememberedUrlFetched(const std::string& url);

  // --- Text messages -------------------------------------------------------------------------------
  // Opens the composer host; ignored while one is open.
  void initiateSendSMSMessage(const std::optional<std::string>& body,
                              const std::vector<std::string>& recipients);
  // With a page on screen, posts the report to it (or to its "createsms" "sms-redirect-url") and
  // shows the answer in its place; in every case the host goes. A host already gone posts nothing.
  // The report is JSON: "contacts" (the address book's, without e-mail addresses when the
  // "createsms" "formId" contains "submitcontactsnumbers"; left out when empty), "smsSent"
  // {"result", "recipients"} and the session's common fields.
  void SMSCompletedWithResult(int result);
  LMSMSViewController* smsViewController() const { return m_smsViewController.get(); }

  // --- Pictures ------------------------------------------------------------------------------------
  // A copy of image drawn into size (made integral) with the interpolation quality (0 default,
  // 1 none, 2 low, 3 high).
  static host::ui::Ref<host::ui::Image> makeResizedImage(host::Size size, const host::ui::Image& image,
                                                         int quality);
  // image itself when square, else its centred square.
  static host::ui::Ref<host::ui::Image> makeSquareImageFromImage(host::ui::Image& image);
  // The edited image of the picker's answer, else the original one; null with neither.
  static host::ui::Ref<host::ui::Image> pickedImage(const host::ui::ImagePickerInfo& info);
  // The image's centred square at 114 x 114 points as a JPEG of quality 0.8, queued for posting
  // to url; answers the post to show, null when the image gave no JPEG (nothing is queued then).
  LMUIDescriptionPtr uploadPicture(host::ui::Image& image, const std::string& url);
  // The page shown in place of the one on screen: no tab, no animation, replacing the last
  // history entry.
  void showInPlace(LMUIDescriptionPtr page);
  // Tablets: a picker of still pictures from sourceType (0 photo library, 1 camera, 2 saved
  // photos album) with editing allowed, answering delegate, for a popover.
  static host::ui::Ref<host::ui::ImagePickerController> makePopoverImagePicker(
      unsigned sourceType, host::ui::ImagePickerControllerDelegate& delegate);
  // Phones: a new underlay on the top window, over which the picker of sourceType (0 photo
  // library, 1 camera, 2 saved photos album) is presented for delegate on a later turn.
  void openImagePickerUnderlay(unsigned sourceType, host::ui::ImagePickerControllerDelegate& delegate);
  // The underlay's picker is dismissed; 2 seconds later the underlay goes and cleared runs.
  void closeImagePickerUnderlay(std::function<void()> cleared);
  LMImagePickerUnderlay* imagePickerUnderlay() const { return m_imagePickerUnderlay.get(); }

  // --- Social page refreshes -------------------------------------------------------------------------
  // url's page, fetched anew (its cached copy dropped), shown in place; viewType names the screens
  // it is asked for.
  void refreshInPlace(const std::string& url, int32_t viewType = LMAbstractServerData::MAIN_SCREENS_PAGE);
  // The page that tells the service of a linked identity, fetched and shown in place.
  void showIdentityPage(const std::string& url, int32_t viewType = LMAbstractServerData::MAIN_SCREENS_PAGE);

  // --- Affiliate redirects ---------------------------------------------------------------------------
  // Follows url's redirect chain under a cover on the top window; ignored while one runs.
  void initiateAffiliateRedirect(const std::string& url);
  // The redirect host goes and the page on screen clears its selection.
  void affiliateRedirectComplete();
  LMRedirectViewController* redirectViewController() const { return m_redirectViewController.get(); }

  // --- Input cover -----------------------------------------------------------------------------------
  // YES puts a new cover on the top window, NO takes the kept one away.
  void blockUserInput(bool block);
  LMBlockUIViewController* blockUiViewController() const { return m_blockUiViewController.get(); }

  // The composer and redirect hosts go (a teardown while the flows' owner stays).
  void dropHosts();

  // --- Social log-ins (through the session) ------------------------------------------------------------
  void initiateFacebookLogin();
  void initiateFacebookLogout();
  void initiateFacebookPublish(const host::Dictionary& info);
  void initiateTwitterLogin();
  void initiateTwitterLogout();
  void initiateTwitterProcessPin(const std::optional<std::string>& pin);

 private:
  LMActionFlowsOwner& m_owner;
  LMPrivateSession& session() const;
  LMFetchManagerLink& fetchManager() const;
  LMSMSDelegate& m_smsDelegate;
  host::ui::Ref<LMSMSViewController> m_smsViewController;
  host::ui::Ref<LMRedirectViewController> m_redirectViewController;
  host::ui::Ref<LMBlockUIViewController> m_blockUiViewController;
  host::ui::Ref<LMImagePickerUnderlay> m_imagePickerUnderlay;
  host::RunLoop::TimerId m_clearUnderlayTimer = 0;

  void reportTextMessage(int result);
};

#endif
