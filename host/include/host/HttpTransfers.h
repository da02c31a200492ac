#ifndef HOST_HTTPTRANSFERS_H
#define HOST_HTTPTRANSFERS_H

#include <host/HttpClient.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace host {

// A whole HTTP answer.
struct HttpResponse {
  long status = 0;
  std::string body;
};

// Requests whose answers are wanted whole rather than as they arrive: each completion gets the
// status and body once the connection is over, or nothing (and the failure's description for the
// log) when no answer came or it went past the request's limits. The object owns its running
// requests: when it goes, they are cancelled and their completions never run.
class HttpTransfers {
 public:
  using Completion =
      std::function<void(const std::optional<HttpResponse>& response, const std::string& failure)>;

  explicit HttpTransfers(HttpClient& client = HttpClient::shared());
  ~HttpTransfers();
  HttpTransfers(const HttpTransfers&) = delete;
  HttpTransfers& operator=(const HttpTransfers&) = delete;

  // Starts request; completion runs on a later turn of the client's run loop. Answers false when
  // no connection could be made (completion does not run then).
  bool send(const HttpRequest& request, Completion completion);
  size_t running() const { return m_running.size(); }

 private:
  class Transfer;

  HttpClient& m_client;
  std::map<Transfer*, std::unique_ptr<Transfer>> m_running;

  void finish(Transfer& transfer, const std::optional<HttpResponse>& response, const std::string& failure);
};

}  // namespace host

#endif
