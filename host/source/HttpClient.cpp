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
  static const engines::Entry entry = engines::callEntry(engines::HTTP_MODULE, engines::HTTP_ENTRY);
  return static_cast<engines::HttpEngine*>(entry.engine);
}

}  // namespace

void HttpRequest::setHeader(std::string name, std::string value, Scope scope) {
  for (Header& header : headers) {
    if (equalsIgnoringCase(header.name, name)) {
      header.value = std::move(value);
      header.scope = scope;
      return;
    }
  }
  headers.push_back(Header{std::move(name), std::move(value), scope});
}

std::string HttpRequest::header(const std::string& name) const {
  for (const Header& header : headers) {
    if (equalsIgnoringCase(header.name, name)) return header.value;
  }
  return std::string();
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
  if (!m_session) throw std::runtime_error(error);
  m_session->setExtraCaFile(m_extraCaFile);
  return m_session.get();
}

void HttpClient::setExtraCaFile(std::string path) {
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
