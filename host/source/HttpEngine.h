#ifndef HOST_SOURCE_HTTPENGINE_H
#define HOST_SOURCE_HTTPENGINE_H

// The HTTP engine behind host::HttpClient, private to host/: libcurl, with its TLS, Kerberos, LDAP
// and SSH libraries, in a module loaded on a client's first request (host/engines/HttpEngine.cpp;
// see EngineModules.h), so that a run that goes online late maps them late and one that never does
// not at all. Failures to start come back as reasons, never thrown across the module's edge.

#include <host/HttpClient.h>

#include <memory>
#include <string>
#include <vector>

namespace host::engines {

// One client's connections, driven by the run loop it was opened on: HttpClient's work.
class HttpSession {
 public:
  virtual ~HttpSession() = default;
  virtual void setExtraCaFile(const std::string& path) = 0;
  // Takes the request over: the client hands on its own, rather than a further moved copy.
  virtual HttpClient::ConnectionId start(HttpRequest&& request, HttpConnectionDelegate* delegate) = 0;
  virtual void cancel(HttpClient::ConnectionId id) = 0;
  virtual bool isRunning(HttpClient::ConnectionId id) const = 0;
  virtual std::vector<std::string> cookies() = 0;
  virtual void clearCookies() = 0;
  virtual void deleteCookies(const std::string& host) = 0;
};

// The module's entry point: a session on loop, or null with the reason in error.
class HttpEngine {
 public:
  virtual std::unique_ptr<HttpSession> open(RunLoop& loop, std::string& error) = 0;

 protected:
  ~HttpEngine() = default;
};

}  // namespace host::engines

#endif
