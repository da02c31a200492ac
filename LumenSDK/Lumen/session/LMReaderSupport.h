#ifndef LMREADERSUPPORT_H
#define LMREADERSUPPORT_H

#include "LMAbstractServerData.h"
#include "LMClientPart.h"

#include <host/NotificationCenter.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class LMFetchManager;
class LMPrivateSession;
struct LMSessionLinks;

// What the public readers share: one instance each in the running client, and their watch on the
// fetch manager's notices.

// What the client hands each reader when it makes it: the session that signs the readers'
// addresses, the fetch manager that fetches them and the links to the session's score posting.
struct LMReaderParts {
  LMPartHandle<LMPrivateSession> session;
  LMPartHandle<LMFetchManager> fetchManager;
  LMSessionLinks& links;
};

namespace LMReaderFetch {

// handler hears fetchManager's notices named url; a reader registers once per URL however often it
// asks for it, and its registrations stay until it goes.
void observe(LMFetchManager& fetchManager, const void* reader, const std::string& url,
             const std::function<void(const host::Notification&)>& handler);
// Observes data's URL, then queues data at priority (subpriority 0): a transfer that cannot start
// is announced before the queueing returns.
void queue(LMFetchManager& fetchManager, const void* reader, LMServerDataPtr data, int32_t priority,
           const std::function<void(const host::Notification&)>& handler);
// The main data dictionary of what fetchManager holds for url; none when it holds nothing with data.
std::optional<host::Dictionary> heldData(LMFetchManager& fetchManager, const std::string& url);
// The notice's "status" (-1 when it has none) and "url".
int32_t status(const host::Notification& notice);
std::string url(const host::Notification& notice);

}  // namespace LMReaderFetch

#endif
