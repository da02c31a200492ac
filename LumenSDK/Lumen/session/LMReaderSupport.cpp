/*
 * Connects readers to the fetch manager through the default notification center, with the URL as
 * the notice's name and the fetch manager as its sender. The other functions read what the manager
 * holds and what a notice carries.
 */
#include "LMReaderSupport.h"

#include "LMFetchManager.h"

namespace LMReaderFetch {

void observe(LMFetchManager& fetchManager, const void* reader, const std::string& url,
             const std::function<void(const host::Notification&)>& handler) {
  host::NotificationCenter& center = host::NotificationCenter::defaultCenter();
  const void* sender = &fetchManager;
  // Takes away this reader's earlier registration for the URL, so that asking again replaces the
  // handler instead of adding a second.
  center.removeObserver(reader, url, sender);
  center.addObserver(reader, url, sender, handler);
}

void queue(LMFetchManager& fetchManager, const void* reader, LMServerDataPtr data, int32_t priority,
           const std::function<void(const host::Notification&)>& handler) {
  // Also has to come first because data is moved away in the next call.
  observe(fetchManager, reader, data->_url(), handler);
  fetchManager.queueServerData(std::move(data), priority, 0);
}

std::optional<host::Dictionary> heldData(LMFetchManager& fetchManager, const std::string& url) {
  const LMServerDataPtr held = fetchManager.serverDataForURL(url);
  return held ? held->_mainDataDictionary() : std::nullopt;
}

int32_t status(const host::Notification& notice) {
  const host::Value& status = host::Value::lookup(notice.userInfo, "status");
  // A status that is present but not a number gives -1 too.
  return status.isNumber() ? int32_t(status.integerValue()) : -1;
}

std::string url(const host::Notification& notice) {
  return host::Value::lookup(notice.userInfo, "url").stringValue();
}

}  // namespace LMReaderFetch
