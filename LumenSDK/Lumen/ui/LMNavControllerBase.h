#ifndef LMNAVCONTROLLERBASE_H
#define LMNAVCONTROLLERBASE_H

#include "LMActionFlows.h"
#include "LMFacebookDelegate.h"
#include "LMMainNavControllerInterface.h"
#include "LMSMSDelegate.h"
#include "LMScreenParts.h"
#include "LMTwitterDelegate.h"

#include <host/Geometry.h>
#include <host/LifeToken.h>
#include <host/NotificationCenter.h>
#include <host/RunLoop.h>
#include <host/Value.h>
#include <host/ui/Image.h>
#include <host/ui/ViewController.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LMActionFlows;
class LMBlockUIViewController;
class LMFetchManagerLink;
class LMGenericTableViewController;
class LMImagePickerUnderlay;
class LMModalViewDelegate;
class LMPrivateSession;
class LMRedirectViewController;
class LMSMSViewController;
class LMUIDescription;

// One entry of the page history: the page's URL and the table's scroll offset when the user left it.
class LMViewUrlHistory {
 public:
  explicit LMViewUrlHistory(std::string url, host::Point rowOffset = {})
      : m_url(std::move(url)), m_rowOffset(rowOffset) {}

  const std::string& _url() const { return m_url; }
  void set_url(std::string url) { m_url = std::move(url); }
  host::Point _rowOffset() const { return m_rowOffset; }
  void set_rowOffset(host::Point offset) { m_rowOffset = offset; }

 private:
  std::string m_url;
  host::Point m_rowOffset;
};

// What the three top-level navigation controllers share: the link dispatcher that turns every
// "tablelink" meant for this controller into a page, a form post, a social or Game Center action
// of the session, a switch of navigation, or a URL that leaves the application; the pages' form
// models; the page history; the URLs a link action waits for; the splash banner; image helpers;
// and the action flows, with what every controller does the same way through them (social
// log-ins, text messages, affiliate redirects, the input cover, dialogs on the page on top). Each
// controller says through the protected hooks where it differs. Main thread only.
class LMNavControllerBase : public host::ui::ViewController,
                            public LMActionFlowsOwner,
                            public LMSMSDelegate,
                            public LMTwitterDelegate,
                            public LMFacebookDelegate {
 public:
  // The page of the splash banner under the service base.
  static constexpr const char* SPLASH_BANNER_PATH = "advert_global.img";
  // The navigation description's and the log-out page under the service base.
  static constexpr const char* NAVIGATION_PAGE = "globalnav.cuid";
  static constexpr const char* LOGOUT_PAGE = "logout";
  // The bars' items: the back and close buttons, and the type of the tabs.
  static constexpr const char* BACK_BUTTON_ID = "backbutton";
  static constexpr const char* CLOSE_BUTTON_ID = "closebutton";
  static constexpr const char* TAB_ITEM_TYPE = "tab";
  // What the player is told of a post the publish dialog published.
  static constexpr const char* PUBLISHED_TITLE = "Facebook";
  static constexpr const char* PUBLISHED_TEXT = "Your post was published";
  // The title of the popup that tells why a sign-in to Game Center from a page failed.
  static constexpr const char* GAME_CENTER_SIGN_IN_FAILED_TITLE = "Game Center";

  explicit LMNavControllerBase(LMScreenParts& parts);
  ~LMNavControllerBase() override;

  // The client's parts the controller and what it makes work with.
  LMScreenParts& parts() const override { return m_parts; }
  host::ui::Object& asObject() override { return *this; }

  // Starts listening to "tablelink" from any sender; builds no view (each controller builds its
  // own after calling this).
  void loadView() override;
  // Whether the link was posted by a page of this controller, or by a view outside any page.
  bool isIntendedRecipientOfNotification(const host::Notification& notification) const;
  // The link dispatcher.
  void listItemSelectedNotification(const host::Notification& notification);

  // Queues the splash banner for the permanent cache.
  void requestSplashScreenBanner();
  // The launch URLs of the global and the basic mode, each used by the first opening of its mode.
  const std::optional<std::string>& _launchUrlStringMainNav() const { return m_launchUrlStringMainNav; }
  const std::optional<std::string>& _launchUrlStringBasicNav() const { return m_launchUrlStringBasicNav; }
  // The navigation description that feeds the bars' items and badges; null before it is loaded.
  const LMUIDescriptionPtr& _currentUIDescription() const { return m_currentUIDescription; }

  // Form models, by absolute page URL.
  const std::map<std::string, LMFormModel>& _formModelHeap() const { return m_formModelHeap; }
  // The page's form model; null when it has none.
  LMFormModel formModelForUrlString(const std::string& urlString) const;
  // The page's form model, made empty when it has none.
  LMFormModel addFormModelForUrlString(const std::string& urlString);
  void removeUrlStringFromFormModel(const std::string& urlString) override;
  void emptyFormModelHeap() { m_formModelHeap.clear(); }

  // The page history, oldest first.
  const std::vector<LMViewUrlHistory>& _viewUrlStack() const { return m_viewUrlStack; }
  void addUrlHistoryItemWithUrl(const std::string& url);
  // Sets the offset of the last item, when there is one.
  void updatePreviousUrlHistoryItemWithOffset(host::Point offset);
  void removeLastUrlHistoryItem();
  // Null when the history is empty.
  const LMViewUrlHistory* lastUrlHistoryItem() const;
  void emptyUrlHistory() { m_viewUrlStack.clear(); }
  size_t urlHistoryCount() const { return m_viewUrlStack.size(); }

  // The URLs link actions wait for; the controller's fetch handling consumes them.
  const std::optional<std::string>& _startChallengeUrl() const override { return m_startChallengeUrl; }
  void set_startChallengeUrl(std::optional<std::string> url) override {
    m_startChallengeUrl = std::move(url);
  }
  const std::optional<std::string>& _earnVCRedirectUrl() const override { return m_earnVCRedirectUrl; }
  void set_earnVCRedirectUrl(std::optional<std::string> url) override {
    m_earnVCRedirectUrl = std::move(url);
  }
  const std::optional<std::string>& _createSmsUrl() const override { return m_createSmsUrl; }
  void set_createSmsUrl(std::optional<std::string> url) override { m_createSmsUrl = std::move(url); }

  // Runs work on the main thread on a later turn, handed over by a short-lived thread, unless
  // the controller is gone by then.
  void handBackToMainThread(std::function<void()> work) override;

  // --- Through the action flows -----------------------------------------------------------------
  void initiateFacebookLogin() override;
  void initiateFacebookLogout() override;
  void initiateFacebookPublish(const host::Dictionary& info) override;
  void initiateTwitterLogin() override;
  void initiateTwitterLogout(const std::string& remainder) override;
  void initiateTwitterProcessPin(const std::optional<std::string>& pin) override;
  void initiateSendSMSMessage(const std::optional<std::string>& body,
                              const std::vector<std::string>& recipients) override;
  void initiateAffiliateRedirect(const std::string& url) override;
  // The redirect host's end.
  void affiliateRedirectComplete();
  void blockUserInput(bool block) override;
  // LMSMSDelegate
  void SMSCompletedWithResult(int result) override;
  // The flows' hosts while they are up.
  LMSMSViewController* _smsViewController() const;
  LMRedirectViewController* _redirectViewController() const;
  LMBlockUIViewController* _blockUiViewController() const;
  LMImagePickerUnderlay* _imagePickerUnderlay() const;

  // --- The page on top (shownPageController) ----------------------------------------------------
  LMUIDescriptionPtr currentDisplayedUiDescription() override;
  void clearTopTableSelection() override;
  void displayDialogWithUiDescription(LMUIDescriptionPtr dialog, LMModalViewDelegate* delegate) override;
  void loadUiDescription() override { loadNavigationDescription(); }

  // --- Social pages: refreshed in place, or the identity page shown in place --------------------
  // LMTwitterDelegate
  void twitterSessionRequiredPageRefresh() override { refreshShownPage(twitterPageViewType()); }
  void twitterSessionRequiredPageRefreshWithUrl(const std::string& url) override {
    refreshPageWithUrl(url, twitterPageViewType());
  }
  void twitterUserLogin(const std::string& url) override;
  // LMFacebookDelegate
  void facebookSessionRequiredPageRefresh() override;
  void facebookSessionRequiredPageRefreshWithUrl(const std::string& url) override;
  void facebookUserLogin(const std::string& url) override;
  // A popup tells the player.
  void facebookDidPublish() override;

 protected:
  LMPrivateSession& session() const { return m_parts.session(); }
  LMTheming& theming() const { return m_parts.theming(); }
  LMDataStore& dataStore() const { return m_parts.dataStore(); }
  LMLoginHandler& loginHandler() const { return m_parts.loginHandler(); }
  // The fetch manager the screens fetch and post through.
  LMFetchManagerLink& fetchManager() const;
  // The page controller on top; null when none is shown.
  virtual LMGenericTableViewController* shownPageController() const = 0;
  // Whether the controller names itself the session's Twitter or Facebook delegate before each
  // log-in (the overlay, which comes and goes apart from the screens).
  virtual bool namesItselfSocialDelegate() const { return false; }
  // The screens Twitter's pages are asked for (LMAbstractServerData's view types).
  virtual int32_t twitterPageViewType() const;
  // url's page fetched anew and shown in place of the one on top, while a page is on top.
  virtual void refreshPageWithUrl(const std::string& url, int32_t viewType);
  void refreshShownPage(int32_t viewType);

  // Stops listening to "tablelink"; the destructor does it too.
  void stopObservingLinks();
  // The service's URL for path (its base URL followed by path).
  std::string serviceUrl(const std::string& path) const;
  // The fetch manager's page for url, else a new description of viewType to fetch (page priority).
  LMUIDescriptionPtr pageForUrl(const std::string& url, int32_t viewType = 1) const;
  // Drops url from the fetch manager's cache.
  void clearUrl(const std::string& url) const;
  // A view's frame moved to the origin, its transform and bounds kept.
  static void moveFrameOriginToZero(host::ui::View& view);

  // Keeps url as the launch URL of the global mode (loginRequired) or of the basic one.
  void setLaunchUrl(const std::optional<std::string>& url, bool loginRequired);
  // The launch URL of the global mode (mainNav) or of the basic one, once.
  std::optional<std::string> takeLaunchUrl(bool mainNav);
  // The basic mode's first page: its launch URL once, else the splash page, whose banner is then
  // requested.
  std::string firstBasicNavUrl();
  // Starts the fetch manager 0.1 s from now; a start still waiting is replaced.
  void startFetchingSoon();

  LMScreenParts& m_parts;
  const LMScreenParts::MadeSocialParts m_madeSocialParts;
  host::LifeToken m_lifeToken;
  LMUIDescriptionPtr m_currentUIDescription;
  const std::unique_ptr<LMActionFlows> m_flows;

  // Fetches the navigation description ("globalnav.cuid") when it is missing or may change, or
  // asks for the one held again at prefetch priority.
  void loadNavigationDescription();
  // The fetch manager's description at url (a new one when it holds none) becomes the navigation
  // description, fetched when it is missing or may change.
  void renewNavigationDescription(const std::string& url);
  // Whether a fetch notice about url says the navigation description now rests in a cache with
  // no further fetch of it queued (status 1).
  bool isNavigationDescriptionArrival(const std::string& url, const host::Notification& notice) const;
  // The fetch manager's description for url becomes the navigation description; answers its
  // flattened element, none when the fetch manager holds no description for url.
  std::optional<host::Dictionary> takeNavigationDescription(const std::string& url);
  // The description's flattened element; empty when it has none.
  static host::Dictionary flatElementOf(const LMUIDescription& description);

 private:
  struct Link;

  std::map<std::string, LMFormModel> m_formModelHeap;
  std::vector<LMViewUrlHistory> m_viewUrlStack;
  std::optional<std::string> m_startChallengeUrl;
  std::optional<std::string> m_earnVCRedirectUrl;
  std::optional<std::string> m_createSmsUrl;
  std::optional<std::string> m_launchUrlStringMainNav;
  std::optional<std::string> m_launchUrlStringBasicNav;
  host::RunLoop::TimerId m_startFetchingTimer = 0;

  // The rules, in order; each answers whether it took the link.
  static constexpr const char* PROFILE_TAB = "profiletab";
  static constexpr const char* TWITTER_LOGOUT = "lumen://twitterlogout";

  bool dispatchActivation(const Link& link);
  bool dispatchSocial(const Link& link);
  bool dispatchLeavingLink(const Link& link);
  bool dispatchGameCenter(const Link& link);
  // Hands url to the desktop's opener, from the row pressed on the page on top.
  void openOutsideLinkFromPage(const std::string& url);
  void openPage(const Link& link);
  // The picker source a link asks to post a picture from; none when it asks for no picture.
  static std::optional<unsigned> imageSourceOf(const Link& link);
  // The form model of the page on top; null without a page or a model.
  LMFormModel formModelOfPageOnTop();
  // Queues the post of the form model (none: no body) to urlString; answers the posted page.
  LMUIDescriptionPtr postForm(const Link& link, const std::string& urlString, const LMFormModel& formModel,
                              bool urlEncoded);
};

#endif
