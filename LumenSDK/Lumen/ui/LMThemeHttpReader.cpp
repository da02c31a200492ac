/*
 * Downloads one URL and blocks the calling thread until it is over. Each call makes its own run
 * loop and client, and pumps the loop while the Download delegate collects the bytes and records
 * the outcome. Failures are logged and come back as no value, whereas an empty body that finished
 * is an empty value.
 */
#include "LMThemeHttpReader.h"

#include <host/HttpClient.h>
#include <host/RunLoop.h>
#include <host/SystemLog.h>

namespace {

// One GET's answer, collected whole; done once it finished or failed.
class Download : public host::HttpConnectionDelegate {
 public:
  bool done() const { return !m_failure.empty() || m_finished; }
  const std::string& failure() const { return m_failure; }
  std::optional<host::Data> body() const {
    if (!m_finished) return std::nullopt;
    return host::Data(m_body.begin(), m_body.end());
  }

  void didReceiveResponse(long status, const std::string&) override {
    // A status such as 404 counts as a failure at once: done() turns true, the waiting loop ends
    // and later bytes are dropped.
    if (status < 200 || status > 299) m_failure = "HTTP status " + std::to_string(status);
  }
  void didReceiveData(const char* bytes, size_t size) override {
    if (!done()) m_body.append(bytes, size);
  }
  void didFinishLoading() override {
    if (m_failure.empty()) m_finished = true;
  }
  void didFailWithError(const std::string& message) override {
    // The first failure is kept, so a later error does not hide the HTTP status.
    if (m_failure.empty()) m_failure = message;
  }

 private:
  std::string m_body;
  bool m_finished = false;
  std::string m_failure;
};

}  // namespace

std::optional<host::Data> LMThemeHttpReader::dataForURL(const std::string& url) {
  host::RunLoop loop;
  host::HttpClient client(loop);
  client.setExtraCaFile(host::HttpClient::shared().extraCaFile());
  Download download;
  host::HttpRequest request;
  request.url = url;
  request.limits = host::HttpLimits{m_maxBytes, m_timeoutSeconds};
  if (!client.start(request, &download)) {
    host::SystemLog::error("[LMThemeHttpReader] Cannot load " + url);
    return std::nullopt;
  }
  // The client's deadline ends the download at the latest.
  while (!download.done()) {
    loop.runPending();
    // Checked again because runPending may have just ended the download, and waiting would only
    // delay the answer.
    if (!download.done()) loop.waitForWork(50 * 1000);
  }
  if (!download.failure().empty())
    host::SystemLog::error("[LMThemeHttpReader] Cannot read " + url + ": " + download.failure());
  return download.body();
}
