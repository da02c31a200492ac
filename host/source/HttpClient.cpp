/*
 * Keeps a request's headers and passes a client's work on to a session of the HTTP module. The
 * session is opened by the first start; the other calls do without one and then have nothing to do
 * or report. A request's header list can splice in a block shared with others, which is copied
 * into the list only when one of its headers may be changed or another block is shared.
 */
#include <host/HttpClient.h>
#include <host/Text.h>

#include "EngineModules.h"
#include "HttpEngine.h"

#include <stdexcept>
#include <utility>

namespace host {

namespace {

// The HTTP module's entry point; null when it cannot be loaded.
engines::HttpEngine* httpEngine() {
  // Static, so the entry is looked up once and a null result stays for the rest of the run.
  static const engines::Entry entry = engines::callEntry(engines::HTTP_MODULE, engines::HTTP_ENTRY);
  return static_cast<engines::HttpEngine*>(entry.engine);
}

}  // namespace

void HttpRequest::Headers::share(std::shared_ptr<const HeaderBlock> block) {
  if (m_shared) unshare();
  // Taken after unshare(), which lengthens m_own. With two own headers and a block of three,
  // indices 2 to 4 are the block's, and a header of its own added later comes at 5.
  m_sharedAt = m_own.size();
  m_shared = std::move(block);
}

size_t HttpRequest::Headers::indexOf(std::string_view name) const {
  const size_t count = size();
  for (size_t index = 0; index < count; ++index) {
    if (equalsIgnoringCase((*this)[index].name, name)) return index;
  }
  return count;
}

const HttpRequest::Header* HttpRequest::Headers::find(std::string_view name) const {
  const size_t index = indexOf(name);
  return index < size() ? &(*this)[index] : nullptr;
}

HttpRequest::Header* HttpRequest::Headers::find(std::string_view name) {
  const size_t index = indexOf(name);
  if (index == size()) return nullptr;
  // The caller may write through the pointer, and the block is const and may serve other requests,
  // so a match inside it is first copied into m_own. Matches outside leave the block shared.
  if (index >= m_sharedAt && index - m_sharedAt < sharedCount()) unshare();
  return &m_own[ownIndex(index)];
}

void HttpRequest::Headers::unshare() {
  m_own.insert(m_own.begin() + std::ptrdiff_t(m_sharedAt), m_shared->begin(), m_shared->end());
  m_shared.reset();
  m_sharedAt = 0;
}

void HttpRequest::setHeader(std::string name, std::string value, Scope scope) {
  // Replaces the first match whatever its case, keeping its place and the spelling of its name.
  if (Header* header = headers.find(name)) {
    header->value = std::move(value);
    header->scope = scope;
    return;
  }
  headers.push_back(Header{std::move(name), std::move(value), scope});
}

std::string HttpRequest::header(const std::string& name) const {
  const Header* found = headers.find(name);
  return found ? found->value : std::string();
}

HttpClient::HttpClient(RunLoop& loop) : m_loop(loop) {}

HttpClient::~HttpClient() = default;

HttpClient& HttpClient::shared() {
  static HttpClient client(RunLoop::main());
  return client;
}

engines::HttpSession* HttpClient::session() {
  if (m_session) return m_session.get();
  engines::HttpEngine* engine = httpEngine();
  if (!engine) return nullptr;
  std::string error;
  m_session = engine->open(m_loop, error);
  // A module that does not load gives null, and start() then answers 0; a session that does not
  // open throws instead. m_session stays null, so the next request tries again.
  if (!m_session) throw std::runtime_error(error);
  m_session->setExtraCaFile(m_extraCaFile);
  return m_session.get();
}

void HttpClient::setExtraCaFile(std::string path) {
  // Kept as well as passed on, because session() hands it to a session opened later.
  m_extraCaFile = std::move(path);
  if (m_session) m_session->setExtraCaFile(m_extraCaFile);
}

HttpClient::ConnectionId HttpClient::start(const HttpRequest& request, HttpConnectionDelegate* delegate) {
  return start(HttpRequest(request), delegate);
}

HttpClient::ConnectionId HttpClient::start(HttpRequest&& request, HttpConnectionDelegate* delegate) {
  engines::HttpSession* connections = session();
  return connections ? connections->start(std::move(request), delegate) : 0;
}

void HttpClient::cancel(ConnectionId id) {
  if (m_session) m_session->cancel(id);
}

bool HttpClient::isRunning(ConnectionId id) const {
  return m_session && m_session->isRunning(id);
}

// Until the first request the cookie store is empty: it is not loaded for a look.
std::vector<std::string> HttpClient::cookies() {
  return m_session ? m_session->cookies() : std::vector<std::string>();
}

void HttpClient::clearCookies() {
  if (m_session) m_session->clearCookies();
}

void HttpClient::deleteCookies(const std::string& host) {
  if (m_session) m_session->deleteCookies(host);
}

}  // namespace host
