/*
 * Turns links pressed on pages into actions or new pages, and keeps what navigation needs for
 * that: the navigation description, the form models by URL and the history of shown URLs. A
 * notification enters at listItemSelectedNotification, is checked for belonging to this controller
 * and then passes the dispatch methods in a fixed order; the first to recognise the link ends the
 * search, and an unclaimed link is opened as a page. Pages and posts go through the fetch manager,
 * social and redirect work through the action flows. Work that finishes later is either cancelled
 * in the destructor or checked against the life token.
 */
#include "LMNavControllerBase.h"

#include "LMActionFlows.h"
#include "LMBlockUIViewController.h"
#include "LMClientSettings.h"
#include "LMDataStore.h"
#include "LMFetchManager.h"
#include "LMGenericTableViewController.h"
#include "LMImageData.h"
#include "LMImagePickerUnderlay.h"
#include "LMLoginHandler.h"
#include "LMOutsideLink.h"
#include "LMPrivateSession.h"
#include "LMRedirectViewController.h"
#include "LMRequestHeaders.h"
#include "LMSMSViewController.h"
#include "LMScreensFetching.h"
#include "LMSessionFacebook.h"
#include "LMSessionForms.h"
#include "LMSessionLog.h"
#include "LMSessionTwitter.h"
#include "LMUIDescription.h"

#include <host/Json.h>
#include <host/RunLoop.h>
#include <host/Text.h>

#include <algorithm>
#include <thread>

using host::Dictionary;
using host::Notification;
using host::Value;

namespace {

const char* const SPLASH_PAGE = "splash.cuid";
const int64_t START_FETCHING_DELAY_MICROS = 100000;

}  // namespace

// The function that finds the social parts is fetched now, while the parts exist, and kept by
// itself; the destructor calls it without touching m_parts.
LMNavControllerBase::LMNavControllerBase(LMScreenParts& parts)
    : m_parts(parts),
      m_madeSocialParts(parts.madeSocialParts()),
      m_flows(std::make_unique<LMActionFlows>(*this, *this)) {}

LMNavControllerBase::~LMNavControllerBase() {
  // The timer's callback holds a plain pointer to this controller, so it must not fire after the
  // destructor.
  if (m_startFetchingTimer) host::RunLoop::main().cancelTimer(m_startFetchingTimer);
  stopObservingLinks();
  emptyUrlHistory();
  // A controller the social parts still name as their delegate must not stay behind there. A
  // controller let go at the end of a turn may outlive its client and the client's parts.
  const LMScreenParts::SocialParts made = m_madeSocialParts();
  // Reset only where this controller is still the one named; a controller that has since put
  // itself there keeps its place.
  if (made.twitter && made.twitter->twitterDelegate() == this) made.twitter->setTwitterDelegate(nullptr);
  if (made.facebook && made.facebook->facebookDelegate() == this) made.facebook->setFacebookDelegate(nullptr);
}

LMFetchManagerLink& LMNavControllerBase::fetchManager() const {
  return LMScreensFetching::fetchManager(m_parts.sessionLinks());
}

void LMNavControllerBase::clearUrl(const std::string& url) const {
  fetchManager().clearUrlFromCache(url);
}

void LMNavControllerBase::loadView() {
  // Observed with no particular sender, so links of other controllers' pages arrive here too;
  // isIntendedRecipientOfNotification sorts them out.
  host::NotificationCenter::defaultCenter().addObserver(
      this, LMTableLink::NOTIFICATION, nullptr,
      [this](const Notification& notification) { listItemSelectedNotification(notification); });
}

void LMNavControllerBase::stopObservingLinks() {
  host::NotificationCenter::defaultCenter().removeObserver(this, LMTableLink::NOTIFICATION, nullptr);
}

std::string LMNavControllerBase::serviceUrl(const std::string& path) const {
  // The two are joined as they are: no slash is added between them.
  return session().serviceBaseUrl() + path;
}

LMUIDescriptionPtr LMNavControllerBase::pageForUrl(const std::string& url, int32_t viewType) const {
  // Data held under the URL but of another type counts as none. Nothing is requested here; a
  // caller that needs the data queues the page itself.
  if (auto page = std::dynamic_pointer_cast<LMUIDescription>(fetchManager().serverDataForURL(url)))
    return page;
  return std::make_shared<LMUIDescription>(url, LMFetchManager::PRIORITY_PAGE, 0, viewType);
}

void LMNavControllerBase::loadNavigationDescription() {
  // A description that is already there is queued again whatever its state. Without one,
  // renewNavigationDescription decides whether a request is needed.
  if (m_currentUIDescription) {
    fetchManager().queueServerData(m_currentUIDescription, LMFetchManager::PRIORITY_IMAGE_PREFETCH, 0);
    return;
  }
  renewNavigationDescription(serviceUrl(NAVIGATION_PAGE));
}

void LMNavControllerBase::renewNavigationDescription(const std::string& url) {
  m_currentUIDescription = pageForUrl(url);
  // A held page that has its data and is not marked mutable is used as it stands, without a
  // request.
  if (!m_currentUIDescription->dataAvailable() || m_currentUIDescription->isCacheControlMutable())
    fetchManager().queueServerData(m_currentUIDescription, LMFetchManager::PRIORITY_NAVIGATION, 0);
}

bool LMNavControllerBase::isNavigationDescriptionArrival(const std::string& url,
                                                         const host::Notification& notice) const {
  // Before a description has been set no arrival matches, and a notice for the right URL with any
  // status other than 1 does not count.
  return m_currentUIDescription && url == m_currentUIDescription->_url() &&
         notice.info("status").integerValue() == 1;
}

std::optional<host::Dictionary> LMNavControllerBase::takeNavigationDescription(const std::string& url) {
  auto fresh = std::dynamic_pointer_cast<LMUIDescription>(fetchManager().serverDataForURL(url));
  // With nothing suitable held, the current description stays in place. An empty dictionary, by
  // contrast, means that the new description was taken but its element is no dictionary.
  if (!fresh) return std::nullopt;
  m_currentUIDescription = fresh;
  return flatElementOf(*fresh);
}

host::Dictionary LMNavControllerBase::flatElementOf(const LMUIDescription& description) {
  // The value is kept in a local because dictionary() points into it; the caller gets a copy.
  const host::Value flat = description.flatUIElement();
  return flat.dictionary() ? *flat.dictionary() : host::Dictionary();
}

void LMNavControllerBase::moveFrameOriginToZero(host::ui::View& view) {
  const host::Rect frame = view.frame();
  view.setFrame({0, 0, frame.width, frame.height});
}

void LMNavControllerBase::handBackToMainThread(std::function<void()> work) {
  // The watch is taken here and copied along, so that neither the thread nor the main loop has to
  // touch the controller to learn whether it still exists. It is checked on the main thread just
  // before the work runs. Even when called on the main thread, the work runs in a later turn, not
  // inside this call.
  const host::LifeToken::Watch watch = m_lifeToken.watch();
  std::thread([watch, work = std::move(work)] {
    host::RunLoop::main().perform([watch, work] {
      if (watch.alive()) work();
    });
  }).detach();
}

// --- Link dispatch ----------------------------------------------------------------------------

namespace {

std::string removingAll(std::string text, const std::string& part) {
  // The search starts over after each removal, so a match formed by the removal goes too: taking
  // "ab" out of "aabb" leaves "ab" and then nothing. The part must not be empty, as an empty one
  // would be found forever.
  for (size_t at; (at = text.find(part)) != std::string::npos;) text.erase(at, part.size());
  return text;
}

std::string lowerCase(std::string text) {
  // The cast is needed because tolower is not defined for negative char values.
  for (char& c : text) c = char(tolower(static_cast<unsigned char>(c)));
  return text;
}

// Every occurrence of from, in any case, replaced by to.
std::string replacingAllIgnoringCase(const std::string& text, const std::string& from,
                                     const std::string& to) {
  // The search runs on lower-case copies while the pieces come from the original, so the rest
  // keeps its case. Lowering goes byte by byte, so positions agree in both. Replacing "ab" by "x"
  // in "1AB2ab" copies "1", adds "x", goes on at 3, copies "2", adds "x" and gives "1x2x".
  const std::string lowerText = lowerCase(text);
  const std::string lowerFrom = lowerCase(from);
  std::string result;
  size_t start = 0;
  for (size_t at; (at = lowerText.find(lowerFrom, start)) != std::string::npos; start = at + from.size())
    result += text.substr(start, at - start) + to;
  return result + text.substr(start);
}

// The host of an "scheme://host[:port][/...]" URL.
std::string hostOf(const std::string& url) {
  const size_t begin = url.find("://");
  if (begin == std::string::npos) return {};
  // The three characters of "://" are skipped, so its own colon and slashes do not end the host.
  // The host's case is left as it is.
  const size_t end = url.find_first_of(":/?#", begin + 3);
  return url.substr(begin + 3, end == std::string::npos ? std::string::npos : end - (begin + 3));
}

// The path of an "scheme://authority/path" URL, without query or fragment.
std::string pathOf(const std::string& url) {
  const size_t begin = url.find("://");
  if (begin == std::string::npos) return {};
  // The search starts behind "://", so the slash found is the one that ends the authority. It
  // stays in the result, and a URL without one has an empty path.
  const size_t slash = url.find('/', begin + 3);
  if (slash == std::string::npos) return {};
  const size_t end = url.find_first_of("?#", slash);
  return url.substr(slash, end == std::string::npos ? std::string::npos : end - slash);
}

// The leaderboard a "lumen://gamecenterleaderboards/<name>" link names; empty (the view without a
// category) for the bare link or more than one name.
std::string leaderboardCategoryOf(const std::string& href) {
  std::vector<std::string> names;
  const std::string path = pathOf(href);
  for (size_t start = 0; start < path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    // Empty pieces are skipped, so slashes at either end do not matter: "/top/" gives the one name
    // "top", while "/top/week" gives two and so no category.
    if (end > start) names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names.size() == 1 ? names.front() : std::string();
}

host::ui::View* viewOf(const Value& value) {
  // Asked for under both types; null when the value holds neither.
  if (auto* skinned = value.object<LMSkinnedView>()) return skinned;
  return value.object<host::ui::View>();
}

}  // namespace

// The link as the dispatcher reads it from the notification.
struct LMNavControllerBase::Link {
  // Rewritten once, for a challenge link before its page opens; info keeps the URL as it was sent.
  std::string href;
  // A reference into the notification, so a Link must not outlive the notification it was made
  // from.
  const Dictionary& info;
  host::Rect rect = host::Rect::null();
  host::ui::View* view = nullptr;

  explicit Link(const Dictionary& userInfo) : info(userInfo) {
    href = Value::lookup(info, LMTableLink::URL).stringValue();
    if (const std::string* text = Value::lookup(info, LMTableLink::RECT).string())
      rect = host::rectFromString(*text);
    view = viewOf(Value::lookup(info, LMTableLink::VIEW));
  }
  // Presence alone counts, whatever the value under the key.
  bool has(const char* key) const { return info.count(key) > 0; }
  const Value& value(const char* key) const { return Value::lookup(info, key); }
};

bool LMNavControllerBase::isIntendedRecipientOfNotification(const Notification& notification) const {
  const auto ownedByThis = [this](const LMGenericTableViewController* page) {
    // The cast makes both sides pointers to the same base; in an object with several bases that
    // address can differ from this.
    return page->_navController() == static_cast<const LMMainNavControllerInterface*>(this);
  };
  if (const LMGenericTableViewController* page =
          LMGenericTableViewController::fromSender(notification.sender))
    return ownedByThis(page);
  // A skinned view names its page through its delegate, but is asked only when it sent the
  // notification itself.
  const LMSkinnedView* skinnedView =
      Value::lookup(notification.userInfo, LMTableLink::VIEW).object<LMSkinnedView>();
  if (skinnedView && skinnedView == notification.sender) {
    if (auto* page = dynamic_cast<const LMGenericTableViewController*>(skinnedView->delegate()))
      return ownedByThis(page);
  }
  // A sender that leads to no page is accepted, so every controller observing such a link acts on
  // it.
  return true;
}

void LMNavControllerBase::listItemSelectedNotification(const Notification& notification) {
  if (!isIntendedRecipientOfNotification(notification)) return;
  if (!Value::lookup(notification.userInfo, LMTableLink::URL).string()) return;
  Link link(notification.userInfo);
  // The order matters: evaluation stops at the first method that returns true, so a link is acted
  // on once.
  if (dispatchActivation(link) || dispatchSocial(link) || dispatchLeavingLink(link) ||
      dispatchGameCenter(link))
    return;
  // An empty or one-character link names no page and is dropped without a message.
  if (link.href.size() < 2) return;
  if (host::startsWith(link.href, "lumen://startchallenge")) {
    m_startChallengeUrl = m_parts.sessionForms().notifyStartChallengeWithUrlString(link.href);
    // On failure the member stays empty and no page opens.
    if (!m_startChallengeUrl) {
      LMSessionLog::error("A challenge link without its challenge or game configuration");
      return;
    }
    link.href = *m_startChallengeUrl;
  }
  openPage(link);
}

// Rules 1 to 5: the logged-in and the basic navigation.
bool LMNavControllerBase::dispatchActivation(const Link& link) {
  // The two "lumen-activateui" schemes cannot be mistaken for each other, although contains is
  // used: in the guest form "asguest" stands before the "://". What is left after removing the
  // scheme is passed on as the URL to open.
  const std::string& href = link.href;
  if (href == "lumen://activateui" || href == "lumen://activateuiasguest") {
    activateGlobalNavUiAsGuestWithTabId(href == "lumen://activateuiasguest", PROFILE_TAB);
  } else if (host::contains(href, "lumen-activateui://")) {
    activateGlobalNavUiAsGuestWithTabIdAndUrlString(false, PROFILE_TAB,
                                                    removingAll(href, "lumen-activateui://"));
  } else if (host::contains(href, "lumen-activateuiasguest://")) {
    activateGlobalNavUiAsGuestWithTabIdAndUrlString(true, PROFILE_TAB,
                                                    removingAll(href, "lumen-activateuiasguest://"));
  } else if (href == "lumen://deactivateui") {
    // The player signs out: whoever plays next starts without this player's Facebook and scores.
    // First, as a signed-out overlay starts again on its first tab and the basic screens then take
    // its place.
    loginHandler().userWasSignedOut();
    activateBasicNavUiWithTab(true);
  } else {
    return false;
  }
  return true;
}

// Rules 6 to 12: Facebook, Twitter and text messages.
bool LMNavControllerBase::dispatchSocial(const Link& link) {
  const std::string& href = link.href;
  if (href == "lumen://facebooklogin") {
    clearUrl(href);
    initiateFacebookLogin();
  } else if (href == "lumen://facebooklogout") {
    clearUrl(href);
    initiateFacebookLogout();
  } else if (host::startsWith(href, "lumen://facebookpublish")) {
    // Just the publish entry is passed on, not the whole info; a link without one publishes with
    // an empty dictionary.
    Dictionary info;
    if (link.has(LMTableLink::PUBLISH_INFO))
      info[LMTableLink::PUBLISH_INFO] = link.value(LMTableLink::PUBLISH_INFO);
    initiateFacebookPublish(info);
  } else if (href == "lumen://twitterlogin") {
    clearUrl(href);
    initiateTwitterLogin();
  } else if (host::startsWith(href, TWITTER_LOGOUT)) {
    // The rest is cut at a second occurrence of the prefix: with P for the prefix, both "Pabc" and
    // "PabcPd" give "abc". Without a second one, find returns npos and the whole rest is kept.
    const std::string rest = href.substr(std::string(TWITTER_LOGOUT).size());
    initiateTwitterLogout(rest.substr(0, rest.find(TWITTER_LOGOUT)));
  } else if (href == "lumen://twitterpin") {
    // The pin comes from what was typed on the page on top, not from the link. The model is held
    // in a local so that the pointer into it stays good; no page, no model or a value that is not
    // text gives no pin.
    const LMFormModel formModel = formModelOfPageOnTop();
    const std::string* pin = formModel ? Value::lookup(*formModel, "pinCode").string() : nullptr;
    initiateTwitterProcessPin(pin ? std::optional<std::string>(*pin) : std::nullopt);
  } else if (host::startsWith(href, LMTableLink::CREATE_SMS)) {
    clearUrl(href);
    // The recipient is part of the link itself, behind the prefix and a slash; the message text
    // travels in the info and may be missing.
    const std::string recipient = removingAll(href, std::string(LMTableLink::CREATE_SMS) + "/");
    const std::string* text = link.value(LMTableLink::SMS_TEXT).string();
    initiateSendSMSMessage(text ? std::optional<std::string>(*text) : std::nullopt, {recipient});
  } else {
    return false;
  }
  return true;
}

// Rules 13 to 16: the store, affiliate redirects, earning virtual currency, web links.
bool LMNavControllerBase::dispatchLeavingLink(const Link& link) {
  const std::string& href = link.href;
  if (host::startsWith(href, "itms://")) {
    // Written out before another app comes to the front, since the client may be ended while it is
    // in the background. The affiliate and web links below do the same.
    m_parts.dataStore().writeToFile();
    openOutsideLinkFromPage(href);
  } else if (host::startsWith(href, "lumen-affiliate://")) {
    m_parts.dataStore().writeToFile();
    initiateAffiliateRedirect(replacingAllIgnoringCase(href, "lumen-affiliate", "http"));
  } else if (host::startsWith(href, "lumen-earnvc://")) {
    const std::string url = replacingAllIgnoringCase(href, "lumen-earnvc", "https");
    // Posts the form of the page on top as JSON without showing a page for it. The URL is kept
    // afterwards in m_earnVCRedirectUrl.
    postForm(link, url, formModelOfPageOnTop(), false);
    m_earnVCRedirectUrl = url;
  } else if (host::startsWith(href, "lumen-http://")) {
    m_parts.dataStore().writeToFile();
    const std::string url = replacingAllIgnoringCase(href, "lumen-http", "http");
    const std::vector<std::string>& clickHosts = m_parts.settings().affiliateClickHosts();
    // The host must equal a listed one exactly, case included. A listed host goes through the
    // redirect flow instead of straight outside.
    if (std::find(clickHosts.begin(), clickHosts.end(), hostOf(href)) != clickHosts.end())
      initiateAffiliateRedirect(url);
    else
      openOutsideLinkFromPage(url);
  } else {
    return false;
  }
  return true;
}

// The client stays on screen while the link opens elsewhere, or does not open at all: the row that
// was pressed lets go.
void LMNavControllerBase::openOutsideLinkFromPage(const std::string& url) {
  openOutsideLink(url);
  clearTopTableSelection();
}

// Rules 17 to 20: Game Center.
bool LMNavControllerBase::dispatchGameCenter(const Link& link) {
  const std::string& href = link.href;
  LMPrivateSession& session = this->session();
  if (href == "lumen://gamecenterlogin") {
    // The links outlive the answer: they are the client's, whose session answers. The page that
    // offered the sign-in, while this controller still shows it, is shown anew with the rows of a
    // signed-in player; a sign-in that failed says why.
    const LMUIDescriptionPtr offering = currentDisplayedUiDescription();
    // Runs when the session answers, perhaps after this controller has gone. Up to the check of
    // the watch it therefore uses just what it captured, not the members.
    session.authenticateLocalPlayer([this, watch = m_lifeToken.watch(), &links = m_parts.sessionLinks(),
                                     offering](const std::optional<LMError>& error) {
      if (error) {
        if (LMScreensLink* screens = links.screens)
          screens->presentPopupNotification(GAME_CENTER_SIGN_IN_FAILED_TITLE, error->localizedDescription);
        return;
      }
      LMFetchManagerLink& fetchManager = LMScreensFetching::fetchManager(links);
      // Cleared before the prefetch, which would otherwise lose what it had just asked for. Both
      // happen even when the controller has gone.
      fetchManager.clearDataWithCompleteClean(false);
      fetchManager.attemptToPrefetchTabs();
      // The watch has to be asked first, as the rest of the condition already uses the controller.
      // If the player has moved to another page, that page is left alone.
      if (watch.alive() && offering && currentDisplayedUiDescription() == offering)
        refreshPageWithUrl(offering->_url(), offering->_uiViewType());
    });
    // Does not wait for the answer: the row lets go as soon as the sign-in has been started.
    clearTopTableSelection();
  } else if (href == "lumen://gamecenterachievements") {
    session.gameCenter().displayGKAchievementViewController();
    clearTopTableSelection();
  } else if (host::startsWith(href, "lumen://gamecenterleaderboards")) {
    session.gameCenter().displayGKLeaderboardViewControllerWithCategory(leaderboardCategoryOf(href));
    clearTopTableSelection();
  } else if (href == "lumen://gamecentersync") {
    session.gameCenter().doGameCenterSync();
    clearTopTableSelection();
  } else {
    return false;
  }
  return true;
}

// Rules 22 and 23: a page, or a form or picture posted to it.
void LMNavControllerBase::openPage(const Link& link) {
  const std::string& href = link.href;
  const LMUIDescriptionPtr top = currentDisplayedUiDescription();
  const LMFormModel formModel = formModelOfPageOnTop();
  // JSON wins when a link carries both form keys. Without a form model for the page on top nothing
  // is posted, and the link is treated as a picture or a plain page.
  const bool json = link.has(LMTableLink::FORM_SUBMIT);
  const bool urlEncoded = !json && link.has(LMTableLink::FORM_SUBMIT_URL_ENCODED);
  const bool posts = (json || urlEncoded) && formModel;
  LMUIDescriptionPtr page;
  if (posts) {
    clearUrl(href);
    // The page the form was on is dropped from the cache as well, since the post may have changed
    // what it should show.
    if (top) clearUrl(top->_url());
    page = postForm(link, href, formModel, urlEncoded);
    if (json && (host::contains(href, "suggest_friend_contacts.cuid?suggest=1") ||
                 host::contains(href, "suggest_via_sms.cuid?suggest=1")))
      m_createSmsUrl = href;
  } else if (const std::optional<unsigned> source = imageSourceOf(link)) {
    clearUrl(href);
    if (top) clearUrl(top->_url());
    // The picker takes over from here, so no page is pushed for this link now.
    initiateImagePickerWithType(*source, href, link.rect, link.view);
    return;
  } else {
    page = std::dynamic_pointer_cast<LMUIDescription>(fetchManager().serverDataForURL(href));
    // A page marked no-cache is not shown from the cache: it is dropped, and a new description for
    // the same URL takes its place. Any other held page is used as it is.
    if (page && page->isCacheControlNoCache()) clearUrl(href);
    if (!page || page->isCacheControlNoCache())
      page = std::make_shared<LMUIDescription>(href, LMFetchManager::PRIORITY_PAGE, 0);
  }
  // A link to the page whose place in the history the one on top holds (an answer shown in place
  // of its page, under its URL) shows it in that place: a second entry of it would make the way
  // back lead to the same page.
  const LMViewUrlHistory* last = lastUrlHistoryItem();
  // A post is left out even when it goes to the URL last in the history. Read before the push,
  // which may change that history.
  const bool inPlace = !posts && last && last->_url() == href;
  const bool noStackPush = link.has(LMTableLink::NO_STACK_PUSH) || inPlace;
  pushViewWithNoStackPush(page, std::nullopt, noStackPush ? 0 : 1, noStackPush);
}

std::optional<unsigned> LMNavControllerBase::imageSourceOf(const Link& link) {
  // When a link carries several picture keys, the library comes before the camera and the camera
  // before the album.
  if (link.has(LMTableLink::IMAGE_SUBMIT_LIBRARY)) return 0;
  if (link.has(LMTableLink::IMAGE_SUBMIT_CAMERA)) return 1;
  if (link.has(LMTableLink::IMAGE_SUBMIT_ALBUM)) return 2;
  return std::nullopt;
}

LMFormModel LMNavControllerBase::formModelOfPageOnTop() {
  const LMUIDescriptionPtr top = currentDisplayedUiDescription();
  // The shared model itself, not a copy: what a caller adds to it stays with the page. Null
  // without a page or a model.
  return top ? formModelForUrlString(top->_url()) : nullptr;
}

LMUIDescriptionPtr LMNavControllerBase::postForm(const Link& link, const std::string& urlString,
                                                 const LMFormModel& formModel, bool urlEncoded) {
  auto page = std::make_shared<LMUIDescription>(urlString, LMFetchManager::PRIORITY_PAGE, 0);
  if (formModel) {
    // The common fields are written into the page's own model, so they are still there at the next
    // post of that form.
    m_parts.sessionForms().addCommonFieldsToFormModel(*formModel);
    // A model that cannot be written as JSON is posted as an empty object. With no model at all
    // the page is queued without post data.
    const std::string body = urlEncoded ? LMRequestHeaders::urlEncodedDictionary(*formModel)
                                        : host::writeJson(*formModel).value_or("{}");
    page->set_postData(host::Data(body.begin(), body.end()));
  }
  if (const std::string* source = link.value(LMTableLink::SOURCE_URL).string()) page->set_sourceUrl(*source);
  // Cleared before queueing, so that an answer held from an earlier request does not stand in for
  // the new one.
  clearUrl(urlString);
  fetchManager().queueServerDataForPost(page);
  // The object returned is the one that was queued, so openPage can show it while the answer is
  // still on its way.
  return page;
}

void LMNavControllerBase::requestSplashScreenBanner() {
  auto banner = std::make_shared<LMImageData>(serviceUrl(SPLASH_BANNER_PATH));
  // Marked before queueing, so that the mark is there when the data arrives.
  banner->set_placeInPermanentCache(true);
  fetchManager().queueServerData(banner, LMFetchManager::PRIORITY_PAGE, 0);
}

void LMNavControllerBase::setLaunchUrl(const std::optional<std::string>& url, bool loginRequired) {
  (loginRequired ? m_launchUrlStringMainNav : m_launchUrlStringBasicNav) = url;
}

std::optional<std::string> LMNavControllerBase::takeLaunchUrl(bool mainNav) {
  // Reading empties the slot, so a launch URL is used once. Each navigation has its own slot;
  // taking one leaves the other.
  return std::exchange(mainNav ? m_launchUrlStringMainNav : m_launchUrlStringBasicNav, std::nullopt);
}

std::string LMNavControllerBase::firstBasicNavUrl() {
  // With a launch URL neither the splash page nor its banner is asked for.
  if (std::optional<std::string> launchUrl = takeLaunchUrl(false)) return *launchUrl;
  std::string splash = serviceUrl(SPLASH_PAGE);
  requestSplashScreenBanner();
  return splash;
}

void LMNavControllerBase::startFetchingSoon() {
  // Calling again within the tenth of a second restarts the wait, so several calls in a row start
  // fetching once.
  if (m_startFetchingTimer) host::RunLoop::main().cancelTimer(m_startFetchingTimer);
  m_startFetchingTimer = host::RunLoop::main().addTimer(START_FETCHING_DELAY_MICROS, false, [this] {
    // Cleared first, so that a later call or the destructor does not cancel a timer that has
    // fired.
    m_startFetchingTimer = 0;
    fetchManager().startFetching();
  });
}

// --- Form models ------------------------------------------------------------------------------

LMFormModel LMNavControllerBase::formModelForUrlString(const std::string& urlString) const {
  // Looked up with find, as the index operator would leave an empty entry behind for each URL
  // asked about.
  const auto found = m_formModelHeap.find(urlString);
  return found == m_formModelHeap.end() ? nullptr : found->second;
}

LMFormModel LMNavControllerBase::addFormModelForUrlString(const std::string& urlString) {
  // The index operator makes a null entry for a new URL, which is filled through the reference. A
  // model that is already there is returned with its contents.
  LMFormModel& model = m_formModelHeap[urlString];
  if (!model) model = std::make_shared<Dictionary>();
  return model;
}

void LMNavControllerBase::removeUrlStringFromFormModel(const std::string& urlString) {
  // Whoever still holds the shared model keeps it; a later add for this URL starts with an empty
  // one.
  m_formModelHeap.erase(urlString);
}

// --- History ----------------------------------------------------------------------------------

void LMNavControllerBase::addUrlHistoryItemWithUrl(const std::string& url) {
  // No check for duplicates here: the same URL twice gives two steps back. openPage avoids that
  // for a link to the last URL.
  m_viewUrlStack.emplace_back(url);
}

void LMNavControllerBase::updatePreviousUrlHistoryItemWithOffset(host::Point offset) {
  // Writes to the last entry, so the offset of the page being left has to be stored before the
  // next page's entry is added.
  if (!m_viewUrlStack.empty()) m_viewUrlStack.back().set_rowOffset(offset);
}

void LMNavControllerBase::removeLastUrlHistoryItem() {
  if (!m_viewUrlStack.empty()) m_viewUrlStack.pop_back();
}

const LMViewUrlHistory* LMNavControllerBase::lastUrlHistoryItem() const {
  // Points into the stack, so the result must be read before an entry is added or removed.
  return m_viewUrlStack.empty() ? nullptr : &m_viewUrlStack.back();
}

// --- Through the action flows -----------------------------------------------------------------------

void LMNavControllerBase::initiateFacebookLogin() {
  // Named before the flow starts, so that the answer finds this controller as the delegate. The
  // other Facebook and Twitter starts below follow the same order, and the destructor takes the
  // name back.
  if (namesItselfSocialDelegate()) m_parts.sessionFacebook().setFacebookDelegate(this);
  m_flows->initiateFacebookLogin();
}

void LMNavControllerBase::initiateFacebookLogout() {
  if (namesItselfSocialDelegate()) m_parts.sessionFacebook().setFacebookDelegate(this);
  m_flows->initiateFacebookLogout();
}

void LMNavControllerBase::initiateFacebookPublish(const host::Dictionary& info) {
  if (namesItselfSocialDelegate()) m_parts.sessionFacebook().setFacebookDelegate(this);
  m_flows->initiateFacebookPublish(info);
}

void LMNavControllerBase::initiateTwitterLogin() {
  if (namesItselfSocialDelegate()) m_parts.sessionTwitter().setTwitterDelegate(this);
  m_flows->initiateTwitterLogin();
}

void LMNavControllerBase::initiateTwitterLogout(const std::string&) {
  // The text dispatchSocial cuts from the link is not used here; the logout goes ahead without it.
  if (namesItselfSocialDelegate()) m_parts.sessionTwitter().setTwitterDelegate(this);
  m_flows->initiateTwitterLogout();
}

void LMNavControllerBase::initiateTwitterProcessPin(const std::optional<std::string>& pin) {
  // Names no delegate, unlike login and logout.
  m_flows->initiateTwitterProcessPin(pin);
}

void LMNavControllerBase::initiateSendSMSMessage(const std::optional<std::string>& body,
                                                 const std::vector<std::string>& recipients) {
  m_flows->initiateSendSMSMessage(body, recipients);
}

void LMNavControllerBase::SMSCompletedWithResult(int result) {
  m_flows->SMSCompletedWithResult(result);
}

void LMNavControllerBase::initiateAffiliateRedirect(const std::string& url) {
  m_flows->initiateAffiliateRedirect(url);
}

void LMNavControllerBase::affiliateRedirectComplete() {
  m_flows->affiliateRedirectComplete();
}

void LMNavControllerBase::blockUserInput(bool block) {
  m_flows->blockUserInput(block);
}

LMSMSViewController* LMNavControllerBase::_smsViewController() const {
  return m_flows->smsViewController();
}

LMRedirectViewController* LMNavControllerBase::_redirectViewController() const {
  return m_flows->redirectViewController();
}

LMBlockUIViewController* LMNavControllerBase::_blockUiViewController() const {
  return m_flows->blockUiViewController();
}

LMImagePickerUnderlay* LMNavControllerBase::_imagePickerUnderlay() const {
  return m_flows->imagePickerUnderlay();
}

// --- The page on top ------------------------------------------------------------------------------------

LMUIDescriptionPtr LMNavControllerBase::currentDisplayedUiDescription() {
  // Null when no page is shown; callers must expect that, as openPage and formModelOfPageOnTop do.
  LMGenericTableViewController* page = shownPageController();
  return page ? page->_currentUIDescription() : nullptr;
}

void LMNavControllerBase::clearTopTableSelection() {
  if (LMGenericTableViewController* page = shownPageController()) page->clearSelection();
}

void LMNavControllerBase::displayDialogWithUiDescription(LMUIDescriptionPtr dialog,
                                                         LMModalViewDelegate* delegate) {
  // Without a shown page the dialog is dropped, and the delegate hears nothing.
  if (LMGenericTableViewController* page = shownPageController())
    page->displayDialogWithUiDescription(std::move(dialog), delegate);
}

// --- Social pages ---------------------------------------------------------------------------------------

int32_t LMNavControllerBase::twitterPageViewType() const {
  return LMAbstractServerData::MAIN_SCREENS_PAGE;
}

void LMNavControllerBase::twitterUserLogin(const std::string& url) {
  // The view type comes from twitterPageViewType, while the Facebook methods below name theirs
  // directly.
  m_flows->showIdentityPage(url, twitterPageViewType());
}

void LMNavControllerBase::facebookSessionRequiredPageRefresh() {
  refreshShownPage(LMAbstractServerData::MAIN_SCREENS_PAGE);
}

void LMNavControllerBase::facebookSessionRequiredPageRefreshWithUrl(const std::string& url) {
  refreshPageWithUrl(url, LMAbstractServerData::MAIN_SCREENS_PAGE);
}

void LMNavControllerBase::facebookUserLogin(const std::string& url) {
  m_flows->showIdentityPage(url, LMAbstractServerData::MAIN_SCREENS_PAGE);
}

void LMNavControllerBase::facebookDidPublish() {
  // Without a screens link the notice is left out; publishing itself is already done by then.
  if (LMScreensLink* screens = m_parts.sessionLinks().screens)
    screens->presentPopupNotification(PUBLISHED_TITLE, PUBLISHED_TEXT);
}

void LMNavControllerBase::refreshShownPage(int32_t viewType) {
  // Loads the shown page's own URL again, with the view type the caller gives rather than the
  // page's.
  if (const LMUIDescriptionPtr shown = currentDisplayedUiDescription())
    refreshPageWithUrl(shown->_url(), viewType);
}

void LMNavControllerBase::refreshPageWithUrl(const std::string& url, int32_t viewType) {
  // Refreshing needs a page to replace, so with none shown the request is dropped.
  if (shownPageController()) m_flows->refreshInPlace(url, viewType);
}
