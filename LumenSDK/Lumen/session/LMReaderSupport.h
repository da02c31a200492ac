#ifndef LMREADERSUPPORT_H
#define LMREADERSUPPORT_H

#include "LMAbstractServerData.h"

#include <host/NotificationCenter.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// What the public readers share: one instance each, and their watch on the fetch manager's notices.

// The one instance of a reader: made on first use under a lock (so that two threads make one),
// forgotten on release, so that the next use makes a new one. Reader befriends this class.
template <typename Reader>
class LMReaderInstance {
 public:
  Reader& shared() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_reader) m_reader.reset(new Reader());
    return *m_reader;
  }
  void release() {
    std::unique_ptr<Reader> released;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      released = std::move(m_reader);
    }
  }
  bool exists() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reader != nullptr;
  }

 private:
  std::mutex m_mutex;
  std::unique_ptr<Reader> m_reader;
};

namespace LMReaderFetch {

// handler hears the fetch manager's notices named url; a reader registers once per URL however
// often it asks for it, and its registrations stay until it goes.
void observe(const void* reader, const std::string& url,
             const std::function<void(const host::Notification&)>& handler);
// Observes data's URL, then queues data at priority (subpriority 0): a transfer that cannot start
// is announced before the queueing returns.
void queue(const void* reader, LMServerDataPtr data, int32_t priority,
           const std::function<void(const host::Notification&)>& handler);
// The main data dictionary of what the fetch manager holds for url; none when it holds nothing
// with data.
std::optional<host::Dictionary> heldData(const std::string& url);
// The notice's "status" (-1 when it has none) and "url".
int32_t status(const host::Notification& notice);
std::string url(const host::Notification& notice);

}  // namespace LMReaderFetch

#endif
