// One request at a time: while the user is asked for input, new log-in and publish requests are
// refused.

#include "LMSessionFacebook.h"

#include "LMClientSettings.h"
#include "LMDataStore.h"

#include <host/Json.h>
#include <host/PercentEncoding.h>
#include <host/SystemLog.h>

const char* const LMSessionFacebook::FACEBOOK_PUBLISH_INFO = "publishinfo";

namespace {

const char* const SETTINGS_PAGE = "facebook_settings.cuid";
const char* const PUBLISH_DIALOG = "stream.publish";
const char* const PUBLISH_PROMPT = "Share on Facebook";
const std::vector<std::string> PERMISSIONS = {"publish_stream", "offline_access"};

// The dialog parameters every publish of the application carries.
std::map<std::string, std::string> publishParameters(const std::string& facebookAppId) {
  return {{"api_key", facebookAppId}, {"user_message_prompt", PUBLISH_PROMPT}};
}

// The JSON text of value; "" when it holds what JSON cannot.
std::string jsonText(const host::Value& value) {
  return host::writeJson(value).value_or("");
}

}  // namespace

LMSessionFacebook::LMSessionFacebook(const LMClientSettings& settings, LMPartHandle<LMDataStore> dataStore)
    : m_settings(settings), m_dataStore(dataStore), m_serviceBaseUrl(settings.serviceBaseUrl()) {
  // The Facebook object is made here, so the other methods use m_facebook without a null check.
  facebookInitialise();
}

void LMSessionFacebook::facebookInitialise() {
  // Replaces and destroys any earlier object, so a reference got from getFacebook does not outlast
  // another call of this method.
  m_facebook = std::make_unique<LMFacebook>(m_settings);
  m_userWasAskedForFacebookInput = false;
  m_facebookDoLogoutRefresh = false;
  facebookRestoreAccessTokenAndExpirationDate();
}

void LMSessionFacebook::setFacebookPermission(const char* value) {
  LMDataStore& store = *m_dataStore;
  store.setValue(LMDataStore::FB_PERMISSION, host::Value(value));
  store.writeToFile();
}

void LMSessionFacebook::facebookDisplayLoginDialogForMode(int mode, const host::Dictionary& info) {
  if (m_userWasAskedForFacebookInput) return;
  m_facebook->authorize(m_settings.facebookAppId(), PERMISSIONS, this);
  // With "NO" stored, a log-in answered later goes by its mode in fbDidLogin. Another stored
  // value, such as "YES" from an earlier publish, would lead straight to the player request and
  // skip the publish dialog of mode 2.
  setFacebookPermission("NO");
  m_userWasAskedForFacebookInput = true;
  m_facebookRequestMode = mode;
  // Kept because a mode-2 request publishes only after the log-in: facebookDisplayPublishDialog
  // reads its publish data from here.
  m_facebookRequestInfo = info;
}

void LMSessionFacebook::facebookDisplayPublishDialog() {
  if (m_userWasAskedForFacebookInput) return;
  const host::Value& publishInfo = host::Value::lookup(m_facebookRequestInfo, FACEBOOK_PUBLISH_INFO);
  std::map<std::string, std::string> parameters = publishParameters(m_settings.facebookAppId());
  // Both keys are sent here even when empty, whereas facebookPostMessageWithAttachment leaves
  // empty ones out.
  parameters["action_links"] = "";
  parameters["attachment"] = publishInfo.isNull() ? "" : jsonText(publishInfo);
  m_facebook->dialog(PUBLISH_DIALOG, parameters, this);
  m_userWasAskedForFacebookInput = true;
}

void LMSessionFacebook::facebookPostMessage(const std::string& message, const std::string& title,
                                            const std::string& titleUrl, const std::string& caption,
                                            const std::string& actionName, const std::string& actionUrl,
                                            const host::Array& media) {
  std::string actionLinks;
  // A link needs both its text and its address: the name "Play" with an empty address leaves
  // actionLinks empty, and the parameter is then not sent. The value is an array holding one
  // dictionary.
  if (!actionName.empty() && !actionUrl.empty())
    actionLinks = jsonText(host::Array{host::Dictionary{{"text", actionName}, {"href", actionUrl}}});

  host::Dictionary attachment;
  // The list holds pointers, so the texts are not copied. A title "Hi" and a message "Won", with
  // the rest empty, give {"name": "Hi", "description": "Won"}.
  for (const auto& [key, text] : {std::pair{"name", &title}, std::pair{"href", &titleUrl},
                                  std::pair{"caption", &caption}, std::pair{"description", &message}}) {
    if (!text->empty()) attachment[key] = *text;
  }
  if (!media.empty()) attachment["media"] = media;
  // An empty dictionary is passed as "" and not as "{}", since only an empty text makes the next
  // method drop the parameter.
  facebookPostMessageWithAttachment(attachment.empty() ? "" : jsonText(attachment), actionLinks);
}

void LMSessionFacebook::facebookPostMessageWithAttachment(const std::string& attachment,
                                                          const std::string& actionLinks) {
  std::map<std::string, std::string> parameters = publishParameters(m_settings.facebookAppId());
  if (!attachment.empty()) parameters["attachment"] = attachment;
  if (!actionLinks.empty()) parameters["action_links"] = actionLinks;
  m_facebook->dialog(PUBLISH_DIALOG, parameters, this);
  // Set without looking at its earlier value. It makes log-in and publish requests wait for this
  // dialog, and lets facebookDialogEnded reload the page when the dialog closes.
  m_userWasAskedForFacebookInput = true;
}

void LMSessionFacebook::facebookLogout(bool refresh, bool onClientOnly) {
  // Stored before the log-out starts, because fbDidLogout reads it and must find this call's
  // choice however soon it is called.
  m_facebookDoLogoutRefresh = refresh;
  m_facebook->logout(this, onClientOnly);
}

void LMSessionFacebook::facebookRequestUserInformation() {
  m_facebook->requestWithGraphPath("me", this);
}

// --- The Facebook client's answers ---------------------------------------------------------------

void LMSessionFacebook::fbDidLogin() {
  const host::Value permission = m_dataStore->valueForKey(LMDataStore::FB_PERMISSION);
  // A missing value counts as not permitted, like the string "NO"; anything else permits, even a
  // value that is not a string.
  const bool permitted = !permission.isNull() && !(permission.string() && *permission.string() == "NO");
  if (permitted) {
    // A log-in that no pending request waits for does not ask for the player.
    if (m_userWasAskedForFacebookInput) {
      m_userWasAskedForFacebookInput = false;
      facebookRequestUserInformation();
    }
  } else if (m_facebookRequestMode == FACEBOOK_MODE_LOGIN) {
    m_userWasAskedForFacebookInput = false;
    facebookRequestUserInformation();
  } else if (m_facebookRequestMode == FACEBOOK_MODE_PUBLISH) {
    // The mark has to be cleared first: facebookDisplayPublishDialog returns at once while it is
    // set, and sets it again for the dialog it opens.
    m_userWasAskedForFacebookInput = false;
    facebookDisplayPublishDialog();
  }
  facebookStoreAccessTokenAndExpirationDate();
}

void LMSessionFacebook::fbDidNotLogin(bool) {
  // The page is reloaded only when the client was waiting for this answer.
  if (m_userWasAskedForFacebookInput) {
    if (m_facebookDelegate) m_facebookDelegate->facebookSessionRequiredPageRefresh();
    m_userWasAskedForFacebookInput = false;
  }
  facebookStoreAccessTokenAndExpirationDate();
}

void LMSessionFacebook::fbDidLogout() {
  // Without the refresh mark or a delegate, the log-out changes no page.
  if (m_facebookDoLogoutRefresh && m_facebookDelegate)
    m_facebookDelegate->facebookSessionRequiredPageRefreshWithUrl(m_serviceBaseUrl + SETTINGS_PAGE +
                                                                  "?logout=1");
  facebookStoreAccessTokenAndExpirationDate();
}

void LMSessionFacebook::requestDidLoad(host::FacebookRequest&, const host::Value& result) {
  const host::Dictionary* player = result.dictionary();
  // The id must be a string in a dictionary; for any other result id is null and no page is
  // opened.
  const std::string* id = player ? host::Value::lookup(*player, "id").string() : nullptr;
  if (!id || !m_facebookDelegate) return;
  // Both escaped as whole query values, so that nothing in them can change the query's meaning.
  const std::string token = host::percentEncodeComponent(m_facebook->accessToken());
  // Registered before the address is handed on, and in the escaped form, since that is how the
  // token appears in it.
  host::SystemLog::hideSecret(token);
  m_facebookDelegate->facebookUserLogin(m_serviceBaseUrl + SETTINGS_PAGE + "?facebookID=" +
                                        host::percentEncodeComponent(*id) + "&facebookAccessToken=" + token);
}

void LMSessionFacebook::requestDidFail(host::FacebookRequest&, const std::string&) {
  if (m_facebookDelegate) m_facebookDelegate->facebookSessionRequiredPageRefresh();
}

void LMSessionFacebook::facebookDialogEnded(const char* permission) {
  // The permission is stored even when no input was pending; only the reload depends on the mark.
  setFacebookPermission(permission);
  if (m_userWasAskedForFacebookInput) {
    if (m_facebookDelegate) m_facebookDelegate->facebookSessionRequiredPageRefresh();
    m_userWasAskedForFacebookInput = false;
  }
}

// The dialogs are the publish dialogs: an answer with a post's id is a post published.
void LMSessionFacebook::dialogDidSucceed(const std::string&) {
  // The delegate hears of the publish before facebookDialogEnded asks it to reload the page.
  if (m_facebookDelegate) m_facebookDelegate->facebookDidPublish();
  facebookDialogEnded("YES");
}

void LMSessionFacebook::dialogDidCancel() {
  facebookDialogEnded("NO");
}

// A dialog whose page could not load ends as a cancelled one: the user is not left waiting with
// every later request refused.
void LMSessionFacebook::dialogDidFail(const host::URLError&) {
  facebookDialogEnded("NO");
}
