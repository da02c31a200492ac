/*
 * Collects each request's answer in memory and hands it to a completion once. A Transfer is the
 * client's delegate for one request; m_running owns it from a successful start until finish()
 * removes it.
 */
#include <host/HttpTransfers.h>

namespace host {

class HttpTransfers::Transfer : public HttpConnectionDelegate {
 public:
  Transfer(HttpTransfers& owner, Completion completion)
      : m_owner(owner), m_completion(std::move(completion)) {}

  HttpClient::ConnectionId id = 0;

  void didReceiveResponse(long status, const std::string&) override {
    m_response.status = status;
    // A further response on the same connection starts the body afresh.
    m_response.body.clear();
  }
  void didReceiveData(const char* bytes, size_t size) override { m_response.body.append(bytes, size); }
  void didFinishLoading() override { m_owner.finish(*this, m_response, ""); }
  void didFailWithError(const std::string& message) override { m_owner.finish(*this, std::nullopt, message); }

  Completion takeCompletion() { return std::move(m_completion); }

 private:
  HttpTransfers& m_owner;
  Completion m_completion;
  HttpResponse m_response;
};

HttpTransfers::HttpTransfers(HttpClient& client) : m_client(client) {}

HttpTransfers::~HttpTransfers() {
  // The client was given bare pointers to the transfers, which die with m_running. No completion
  // is called from here.
  for (const auto& running : m_running) m_client.cancel(running.second->id);
}

bool HttpTransfers::send(const HttpRequest& request, Completion completion) {
  auto transfer = std::make_unique<Transfer>(*this, std::move(completion));
  transfer->id = m_client.start(request, transfer.get());
  // Nothing was started: the completion is dropped uncalled, and false is the caller's only
  // notice.
  if (transfer->id == 0) return false;
  Transfer* key = transfer.get();
  m_running.emplace(key, std::move(transfer));
  return true;
}

void HttpTransfers::finish(Transfer& transfer, const std::optional<HttpResponse>& response,
                           const std::string& failure) {
  // The client is done with the transfer once it reports the end, so it may go before the call.
  const Completion completion = transfer.takeCompletion();
  const std::optional<HttpResponse> answer = response;
  // Destroys the transfer, so the completion was moved out before. Nothing after the call below
  // touches a member, so the completion may send again.
  m_running.erase(&transfer);
  if (completion) completion(answer, failure);
}

}  // namespace host
