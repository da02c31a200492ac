// The HTTP transfers of server data objects: requests shaped by the object, answers collected into
// it, outcomes classified for the queue that started the transfer.

#include "LMAbstractServerData.h"

#include <utility>

namespace {

// The service's login form, posted as a form rather than as JSON.
constexpr const char* LOGIN_FORM_PATH = "j_spring_security_check";

// The content type of every GET, one block shared by them all (the session's headers join it).
const std::shared_ptr<const host::HttpRequest::HeaderBlock>& jsonContentType() {
  static const auto block = std::make_shared<const host::HttpRequest::HeaderBlock>(
      host::HttpRequest::HeaderBlock{{"Content-Type", "application/json", host::HttpRequest::ANY_HOST}});
  return block;
}

}  // namespace

LMAbstractServerData::~LMAbstractServerData() {
  dropConnection();
}

void LMAbstractServerData::initiateGetWithDelegate(LMServerDataHTTPDelegate* delegate,
                                                   const LMServerDataHTTPHooks& hooks) {
  m_transfer.delegate = delegate;
  ++m_networkOpAttemptCount;
  host::HttpRequest request = requestFor("GET");
  request.headers.share(jsonContentType());
  startConnection(std::move(request), hooks);
}

void LMAbstractServerData::initiatePostWithDelegate(LMServerDataHTTPDelegate* delegate,
                                                    const LMServerDataHTTPHooks& hooks) {
  m_transfer.delegate = delegate;
  // A page that answers a post is never cached.
  if (m_dataType == UI_DESCRIPTION) m_doNotCacheOverride = true;
  ++m_networkOpAttemptCount;
  host::HttpRequest request = requestFor("POST");
  request.body = m_postData ? std::string(m_postData->begin(), m_postData->end()) : JSONRepresentation();
  addContentTypeToHeaders(request);
  startConnection(std::move(request), hooks);
}

void LMAbstractServerData::addContentTypeToHeaders(host::HttpRequest& request) const {
  const bool loginForm = m_url.find(LOGIN_FORM_PATH) != std::string::npos;
  request.setHeader("Content-Type", loginForm ? "application/x-www-form-urlencoded" : "application/json");
}

void LMAbstractServerData::clearDelegate() {
  dropConnection();
  m_transfer.delegate = nullptr;
}

void LMAbstractServerData::dropReceivedData() {
  m_receivedData.clear();
  m_transfer.receiving = false;
}

host::HttpRequest LMAbstractServerData::requestFor(const char* method) const {
  host::HttpRequest request;
  request.method = method;
  request.url = m_url;
  request.limits = m_dataType == IMAGE ? IMAGE_LIMITS : DATA_LIMITS;
  return request;
}

void LMAbstractServerData::startConnection(host::HttpRequest&& request, const LMServerDataHTTPHooks& hooks) {
  if (hooks.addHeadersToURLRequest) hooks.addHeadersToURLRequest(request);
  if (m_dataType == UI_DESCRIPTION && m_uiViewType == OVERLAY_PAGE)
    request.setHeader("x-lumen-uiview", "lumen-tab", host::HttpRequest::ORIGIN_ONLY);

  dropConnection();
  host::HttpClient& client = hooks.httpClient();
  m_transfer.connection = client.start(std::move(request), this);
  if (!m_transfer.connection) {
    notifyDelegate(NETWORK_OP_NO_ANSWER);
    return;
  }
  m_transfer.client = &client;
  m_transfer.hooks = &hooks;
  m_networkOpInProgress = true;
  m_receivedData.clear();
  m_transfer.receiving = true;
}

void LMAbstractServerData::dropConnection() {
  if (m_transfer.connection) m_transfer.client->cancel(m_transfer.connection);
  m_transfer.connection = 0;
  m_transfer.client = nullptr;
  m_transfer.hooks = nullptr;
}

void LMAbstractServerData::notifyDelegate(int32_t status) {
  if (m_transfer.delegate) m_transfer.delegate->serverDataFinishedNetworkOpWithStatus(*this, status);
}

int32_t LMAbstractServerData::statusForCode(long code, const LMServerDataHTTPHooks& hooks) const {
  if (code == 410) return NETWORK_OP_GONE;
  if (code == 400) {
    const bool is2x = hooks.is2dotXOSVersion && hooks.is2dotXOSVersion();
    return is2x ? NETWORK_OP_BAD_REQUEST_ON_2X : NETWORK_OP_REFUSED;
  }
  if (code == 0 || (code >= 200 && code <= 202)) return NETWORK_OP_SUCCEEDED;
  return NETWORK_OP_REFUSED;
}

void LMAbstractServerData::didReceiveResponse(long status, const std::string& url) {
  m_transfer.response = Transfer::Response{status, std::nullopt};
  if (url != m_url) m_transfer.response->otherUrl = url;
  m_receivedData.clear();
}

void LMAbstractServerData::didReceiveData(const char* bytes, size_t size) {
  if (!m_transfer.receiving) {
    dropConnection();
    return;
  }
  // As bytes of the data's own type: copied whole, not converted one by one.
  const auto* first = reinterpret_cast<const uint8_t*>(bytes);
  m_receivedData.insert(m_receivedData.end(), first, first + size);
}

void LMAbstractServerData::didFailWithError(const std::string&) {
  // The message may name the request's URL with its signature; it is not logged.
  const bool after404 = m_transfer.response && m_transfer.response->status == 404;
  m_transfer.connection = 0;
  m_transfer.response.reset();
  m_networkOpInProgress = false;
  dropReceivedData();
  // The delegate may let go of this object.
  const std::shared_ptr<LMAbstractServerData> keepAlive = weak_from_this().lock();
  notifyDelegate(after404 ? NETWORK_OP_NOT_FOUND : NETWORK_OP_NO_ANSWER);
}

void LMAbstractServerData::didFinishLoading() {
  // The answer is this transfer's to the end: taken out before the delegate hears of it.
  const std::optional<Transfer::Response> response = std::exchange(m_transfer.response, std::nullopt);
  const long code = response ? response->status : 0;
  const bool redirected = response && response->otherUrl && *response->otherUrl != m_url;
  // The delegate may start another transfer: this one's hooks are held apart.
  const LMServerDataHTTPHooks& hooks = *m_transfer.hooks;
  m_networkOpInProgress = false;
  m_transfer.connection = 0;
  m_transfer.receiving = false;
  const std::shared_ptr<LMAbstractServerData> keepAlive = weak_from_this().lock();

  if (redirected && m_dataType == NULL_POST) {
    notifyDelegate(NETWORK_OP_REDIRECTED_NULL_POST);
    return;
  }
  const int32_t status = statusForCode(code, hooks);
  notifyDelegate(status);
  if (status == NETWORK_OP_SUCCEEDED) {
    m_transfer.delegate = nullptr;
    if (redirected && m_dataType == UI_DESCRIPTION) {
      if (hooks.clearUrlFromCache) hooks.clearUrlFromCache(*response->otherUrl);
      set_url(*response->otherUrl);
    }
  }
}
