/*
 * Carries a started action through to its end: a finished fetch, a composer result, a picked
 * picture or a redirect becomes the next page or the next view on the window. Answers from the
 * service are shown through showInPlace, which hands a page description to the owner; posts attach
 * their body to that description first. The composer, redirect, underlay and cover are each held
 * by one reference, and a null reference means that flow is idle. Callbacks may arrive after a
 * host has gone, so the steps test the reference before they use it.
 */
#include "LMActionFlows.h"

#include "LMBlockUIViewController.h"
#include "LMFetchManager.h"
#include "LMIdentityPage.h"
#include "LMImagePickerUnderlay.h"
#include "LMPrivateSession.h"
#include "LMRedirectViewController.h"
#include "LMSMSViewController.h"
#include "LMScreenParts.h"
#include "LMScreensFetching.h"
#include "LMSessionFacebook.h"
#include "LMSessionForms.h"
#include "LMSessionTwitter.h"
#include "LMUIDescription.h"

#include <host/Json.h>
#include <host/ui/Window.h>

#include <algorithm>

namespace {

const float UPLOAD_IMAGE_SIDE = 114;
const float UPLOAD_JPEG_QUALITY = 0.8f;
const char* const IMAGE_MEDIA_TYPE = "public.image";
// Contact fields of a text-message report: images and phone numbers when the page's form asks for
// numbers only, e-mail addresses as well otherwise.
const char* const NUMBERS_ONLY_FORM = "submitcontactsnumbers";
const unsigned NUMBER_CONTACT_FIELDS = 13;
const unsigned ALL_CONTACT_FIELDS = 15;
const unsigned CONTACTS_REQUIRING = 4;
const host::Rect UNDERLAY_FRAME{0, 0, 320, 480};
const int64_t CLEAR_UNDERLAY_DELAY_MICROS = 2000000;

// The data dictionary of the object the fetch manager holds for url; null without one.
host::Value cachedDataOf(const LMFetchManagerLink& fetchManager, const std::string& url) {
  // Callers index the result at once, so a page that is missing or has no dictionary has to read
  // as one without the wanted keys.
  const LMServerDataPtr object = fetchManager.serverDataForURL(url);
  return object && object->_mainDataDictionary() ? host::Value(*object->_mainDataDictionary())
                                                 : host::Value();
}

// The strings of an array value.
std::vector<std::string> stringsOf(const host::Value& list) {
  // Entries of another kind are skipped and a value that is no array gives an empty list: ["a", 5,
  // "b"] becomes "a", "b".
  std::vector<std::string> strings;
  if (const host::Array* array = list.array()) {
    for (const host::Value& entry : *array) {
      if (const std::string* text = entry.string()) strings.push_back(*text);
    }
  }
  return strings;
}

}  // namespace

LMActionFlows::LMActionFlows(LMActionFlowsOwner& owner, LMSMSDelegate& smsDelegate)
    : m_owner(owner), m_smsDelegate(smsDelegate) {}

LMPrivateSession& LMActionFlows::session() const {
  // Asked of the owner on each use, so the flows keep no second reference that could fall out of
  // step with the owner's parts.
  return m_owner.parts().session();
}

LMFetchManagerLink& LMActionFlows::fetchManager() const {
  return LMScreensFetching::fetchManager(m_owner.parts().sessionLinks());
}

LMActionFlows::~LMActionFlows() {
  dropHosts();
  // The timer's action captures this, so it must not outlive the flows. The cleared callback it
  // carries then never runs.
  if (m_clearUnderlayTimer) host::RunLoop::main().cancelTimer(m_clearUnderlayTimer);
}

// Can be called again at any time, as both references are tested and reset. The input cover, the
// underlay and the underlay's timer are left as they are.
void LMActionFlows::dropHosts() {
  if (m_smsViewController) m_smsViewController->close();
  m_smsViewController = nullptr;
  // The controller may live on if something else still holds it, so it is cut off from its
  // delegate before the reference goes.
  if (m_redirectViewController) m_redirectViewController->setDelegate(nullptr);
  m_redirectViewController = nullptr;
}

// --- Fetch completions ----------------------------------------------------------------------------

std::optional<std::string> LMActionFlows::urlOfFetchNotice(const host::Notification& notice,
                                                           const LMUIDescription* navigationDescription) {
  if (const std::string* named = notice.info("url").string()) return *named;
  if (navigationDescription) return navigationDescription->_url();
  return std::nullopt;
}

bool LMActionFlows::startChallengeFetched(const std::string& url) {
  // With nothing remembered the optional is empty and equals no URL, so the completion passes by
  // untouched.
  if (m_owner._startChallengeUrl() != url) return false;
  const LMServerDataPtr answer = fetchManager().serverDataForURL(url);
  // Forgotten whether or not data came, so a second notice for the same URL is no longer taken for
  // the challenge's answer.
  m_owner.set_startChallengeUrl(std::nullopt);
  // An answer the fetch manager does not hold counts like one without data: both confirm the
  // challenge.
  if (answer && answer->_mainDataDictionary()) return false;
  session().notifyStartChallengeConfirmed();
  return true;
}

bool LMActionFlows::earnVCRedirectFetched(const std::string& url) {
  if (m_owner._earnVCRedirectUrl() != url) return false;
  const host::Value data = cachedDataOf(fetchManager(), url);
  // Forgotten before the redirect starts, so a notice that comes in meanwhile for the same URL
  // cannot start it again.
  m_owner.set_earnVCRedirectUrl(std::nullopt);
  if (const std::string* redirect = data["lumen-affiliate"].string())
    m_owner.initiateAffiliateRedirect(*redirect);
  return true;
}

bool LMActionFlows::rememberedUrlFetched(const std::string& url) {
  // The first step that answers true stops the chain, and the URLs of the later steps stay
  // remembered. A start challenge that came with data has used up its own URL but still lets the
  // other two look at the notice.
  return startChallengeFetched(url) || earnVCRedirectFetched(url) || createSmsFetched(url);
}

bool LMActionFlows::createSmsFetched(const std::string& url) {
  if (m_owner._createSmsUrl() != url) return false;
  const host::Value createSms = cachedDataOf(fetchManager(), url)["createsms"];
  m_owner.set_createSmsUrl(std::nullopt);
  // Recipients need only be present. A value that is no array passes this test, becomes an empty
  // list in stringsOf, and the composer still opens.
  if (!createSms.dictionary() || createSms["recipients"].isNull()) return false;
  m_owner.initiateSendSMSMessage(createSms["sms-text"].stringValue(), stringsOf(createSms["recipients"]));
  return true;
}

// --- Text messages ---------------------------------------------------------------------------------

void LMActionFlows::initiateSendSMSMessage(const std::optional<std::string>& body,
                                           const std::vector<std::string>& recipients) {
  if (m_smsViewController) return;
  // Holding this reference is what marks a composer as open, until SMSCompletedWithResult or
  // dropHosts resets it. A missing body becomes empty text.
  m_smsViewController =
      host::ui::make<LMSMSViewController>(session(), &m_smsDelegate, body.value_or(""), recipients);
}

void LMActionFlows::SMSCompletedWithResult(int result) {
  // Without a host (let go already) nothing is posted.
  if (!m_smsViewController) return;
  // The report reads the recipients from the host, so it comes before the host is let go. Showing
  // its answer runs the owner's code, which is why the reference is tested again afterwards.
  reportTextMessage(result);
  // The host may be the caller: it goes at the end of the turn.
  if (m_smsViewController) m_smsViewController->autorelease();
  m_smsViewController = nullptr;
}

// Builds the form from the page on screen, the address book and the composer host, then posts it
// by showing a description that carries it as its body. Needs m_smsViewController to be set.
void LMActionFlows::reportTextMessage(int result) {
  const LMUIDescriptionPtr shown = m_owner.currentDisplayedUiDescription();
  if (!shown) return;
  // The page's own URL is the target unless its \"createsms\" names another: page A with
  // \"sms-redirect-url\" B posts to B. The data is read here, before the cache entry of the target
  // is dropped below.
  std::string reportUrl = shown->_url();
  const host::Value createSms = cachedDataOf(fetchManager(), reportUrl)["createsms"];
  if (const std::string* redirect = createSms["sms-redirect-url"].string()) reportUrl = *redirect;
  const std::string formId = createSms["formId"].stringValue();

  host::Dictionary form;
  // The marker may stand anywhere in the form id: an id containing it asks for fields 13, any
  // other for 15.
  const unsigned contactFields =
      formId.find(NUMBERS_ONLY_FORM) != std::string::npos ? NUMBER_CONTACT_FIELDS : ALL_CONTACT_FIELDS;
  host::Dictionary contacts = LMSessionForms::getArrayOfContactsWith(contactFields, CONTACTS_REQUIRING);
  if (!contacts.empty()) form["contacts"] = std::move(contacts);
  host::Array recipients;
  for (const std::string& recipient : m_smsViewController->recipients()) recipients.push_back(recipient);
  form["smsSent"] = host::Dictionary{{"result", int64_t(result)}, {"recipients", std::move(recipients)}};
  m_owner.parts().sessionForms().addCommonFieldsToFormModel(form);

  auto report = std::make_shared<LMUIDescription>(reportUrl, LMFetchManager::PRIORITY_PAGE, 0);
  // If the form cannot be written as JSON, the description goes out without a body, but the page
  // is still shown.
  const std::optional<std::string> json = host::writeJson(host::Value(form));
  if (json) report->set_postData(host::Data(json->begin(), json->end()));
  // An answer kept from an earlier report to the same URL must not be taken for the answer to this
  // one.
  fetchManager().clearUrlFromCache(reportUrl);
  showInPlace(report);
}

// --- Pictures ----------------------------------------------------------------------------------------

host::ui::Ref<host::ui::Image> LMActionFlows::makeResizedImage(host::Size size, const host::ui::Image& image,
                                                               int quality) {
  const host::Rect integral = host::Rect{0, 0, size.width, size.height}.integral();
  // Smoothing is a plain yes or no here, so the default, low and high qualities give the same
  // picture and \"none\" alone turns it off.
  return image.resized(integral.size(), quality != INTERPOLATION_NONE);
}

host::ui::Ref<host::ui::Image> LMActionFlows::makeSquareImageFromImage(host::ui::Image& image) {
  const host::Size size = image.size();
  if (size.width == size.height) return &image;
  // The shorter side is kept and the surplus is cut evenly from both ends: 200 x 100 gives side
  // 100 and the crop {50, 0, 100, 100}.
  const float side = std::min(size.width, size.height);
  return image.cropped({(size.width - side) / 2, (size.height - side) / 2, side, side});
}

host::ui::Ref<host::ui::Image> LMActionFlows::pickedImage(const host::ui::ImagePickerInfo& info) {
  return info.editedImage ? info.editedImage : info.originalImage;
}

host::ui::Ref<host::ui::ImagePickerController> LMActionFlows::makePopoverImagePicker(
    unsigned sourceType, host::ui::ImagePickerControllerDelegate& delegate) {
  auto picker = host::ui::make<host::ui::ImagePickerController>();
  picker->setMediaTypes({IMAGE_MEDIA_TYPE});
  picker->setDelegate(&delegate);
  // The number is cast as it stands, so the caller has to pass one of the picker's own source
  // types.
  picker->setSourceType(host::ui::ImagePickerController::SourceType(sourceType));
  picker->setAllowsEditing(true);
  return picker;
}

LMUIDescriptionPtr LMActionFlows::uploadPicture(host::ui::Image& image, const std::string& url) {
  // Cropping comes before scaling so that the proportions hold: 400 x 300 becomes 300 x 300 and
  // then 114 x 114, where scaling alone would squeeze the width.
  const host::ui::Ref<host::ui::Image> square = makeSquareImageFromImage(image);
  const host::ui::Ref<host::ui::Image> upload =
      square ? makeResizedImage({UPLOAD_IMAGE_SIDE, UPLOAD_IMAGE_SIDE}, *square, INTERPOLATION_DEFAULT)
             : nullptr;
  // A failed crop or resize leaves upload null and so the JPEG empty, which lets the single test
  // below catch a failure of any of the three steps.
  std::vector<uint8_t> jpeg = upload ? upload->jpegData(UPLOAD_JPEG_QUALITY) : std::vector<uint8_t>();
  if (jpeg.empty()) return nullptr;
  auto post = std::make_shared<LMUIDescription>(url, LMFetchManager::PRIORITY_PAGE, 0);
  post->set_postData(std::move(jpeg));
  fetchManager().queueServerDataForPost(post);
  return post;
}

void LMActionFlows::showInPlace(LMUIDescriptionPtr page) {
  m_owner.pushViewWithNoStackPush(std::move(page), std::nullopt, 0, true);
}

void LMActionFlows::openImagePickerUnderlay(unsigned sourceType,
                                            host::ui::ImagePickerControllerDelegate& delegate) {
  // Takes the place of an underlay still held. Without a main window the new one is kept but shown
  // nowhere.
  m_imagePickerUnderlay = host::ui::make<LMImagePickerUnderlay>();
  if (host::ui::Window* window = host::ui::Window::main()) {
    window->addSubview(m_imagePickerUnderlay->view());
    m_imagePickerUnderlay->view()->setFrame(UNDERLAY_FRAME);
  }
  // The owner going ends the hop: the flows go with it.
  m_owner.handBackToMainThread([this, sourceType, &delegate] {
    // The underlay may have gone by the turn this runs, hence the test. The delegate is captured
    // by reference and must still exist then.
    if (m_imagePickerUnderlay) m_imagePickerUnderlay->initiateImagePickerWithType(sourceType, &delegate);
  });
}

void LMActionFlows::closeImagePickerUnderlay(std::function<void()> cleared) {
  if (m_imagePickerUnderlay) m_imagePickerUnderlay->dismissModalViewControllerAnimated(true);
  // A second close within the delay starts the wait anew and drops the first callback: closes at 0
  // s and 1 s clear once, at 3 s.
  if (m_clearUnderlayTimer) host::RunLoop::main().cancelTimer(m_clearUnderlayTimer);
  m_clearUnderlayTimer = host::RunLoop::main().addTimer(CLEAR_UNDERLAY_DELAY_MICROS, false,
                                                        [this, cleared = std::move(cleared)] {
                                                          // The timer has fired, so its id is forgotten first;
                                                          // otherwise a later close or the destructor would
                                                          // cancel a spent timer.
                                                          m_clearUnderlayTimer = 0;
                                                          m_imagePickerUnderlay = nullptr;
                                                          // Runs last, when the timer and the underlay are
                                                          // already reset, so the callback finds the flow
                                                          // idle. It is called without a test and must not be
                                                          // empty.
                                                          cleared();
                                                        });
}

// --- Social page refreshes ------------------------------------------------------------------------

void LMActionFlows::refreshInPlace(const std::string& url, int32_t viewType) {
  auto page = std::make_shared<LMUIDescription>(url, LMFetchManager::PRIORITY_PAGE, 0, viewType);
  // Has to come before the page is shown, or the old copy could be found and shown again.
  fetchManager().clearUrlFromCache(url);
  showInPlace(page);
}

void LMActionFlows::showIdentityPage(const std::string& url, int32_t viewType) {
  const LMUIDescriptionPtr page = identityPageDescription(url, viewType);
  // Queued here explicitly at page priority, while refreshInPlace leaves the fetch to the showing
  // of the page.
  fetchManager().queueServerData(page, LMFetchManager::PRIORITY_PAGE, 0);
  showInPlace(page);
}

// --- Affiliate redirects ---------------------------------------------------------------------------------

void LMActionFlows::initiateAffiliateRedirect(const std::string& url) {
  if (m_redirectViewController) return;
  m_redirectViewController = host::ui::make<LMRedirectViewController>(&m_owner.asObject(), url);
  // Set before the view goes on the window, so that no completion can pass unheard.
  m_redirectViewController->setRedirectDidComplete([this] { affiliateRedirectComplete(); });
  if (host::ui::Window* window = host::ui::Window::main()) {
    window->addSubview(m_redirectViewController->view());
    window->bringSubviewToFront(m_redirectViewController->view());
  }
}

void LMActionFlows::affiliateRedirectComplete() {
  // The end can be reported by the controller's callback and by the owner. The second report finds
  // no controller and stops, so the selection is cleared once.
  if (!m_redirectViewController) return;
  m_redirectViewController->setDelegate(nullptr);
  // The redirect controller is the caller and hands the URL on after this: it goes at the end of
  // the turn, and its view with it.
  m_redirectViewController->autorelease();
  m_redirectViewController = nullptr;
  m_owner.clearTopTableSelection();
}

// --- Input cover ---------------------------------------------------------------------------------------

void LMActionFlows::blockUserInput(bool block) {
  if (!block) {
    // Letting the controller go is enough, since its destructor takes the view off the window.
    m_blockUiViewController = nullptr;
    return;
  }
  // Covers are not counted: a second call replaces the cover of the first, and one call with false
  // ends the blocking however often it was asked for.
  m_blockUiViewController = host::ui::make<LMBlockUIViewController>();
  if (host::ui::Window* window = host::ui::Window::main())
    window->addSubview(m_blockUiViewController->view());
}

// --- Social log-ins ----------------------------------------------------------------------------------------

void LMActionFlows::initiateFacebookLogin() {
  m_owner.parts().sessionFacebook().facebookDisplayLoginDialogForMode(LMSessionFacebook::FACEBOOK_MODE_LOGIN,
                                                                      {});
}

void LMActionFlows::initiateFacebookLogout() {
  m_owner.parts().sessionFacebook().facebookLogout(true, false);
}

void LMActionFlows::initiateFacebookPublish(const host::Dictionary& info) {
  m_owner.parts().sessionFacebook().facebookDisplayLoginDialogForMode(
      LMSessionFacebook::FACEBOOK_MODE_PUBLISH, info);
}

void LMActionFlows::initiateTwitterLogin() {
  m_owner.parts().sessionTwitter().twitterLogin();
}

void LMActionFlows::initiateTwitterLogout() {
  m_owner.parts().sessionTwitter().twitterLogout(true, false);
}

void LMActionFlows::initiateTwitterProcessPin(const std::optional<std::string>& pin) {
  // A missing PIN is handed on as empty text, leaving the session's part to deal with it.
  m_owner.parts().sessionTwitter().twitterProcessManualPinEntry(pin.value_or(""));
}
