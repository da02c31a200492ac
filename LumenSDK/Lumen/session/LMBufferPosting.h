#ifndef LMBUFFERPOSTING_H
#define LMBUFFERPOSTING_H

#include "LMClientPart.h"

#include <string>

class LMDataStore;
class LMPrivateSession;
struct LMSessionLinks;

// What the client hands each posting buffer: the data store that keeps what it posted, the
// session whose post queue takes its posts and the links to Game Center's scores, the fetch
// manager and the screens (and where the buffers install themselves).
struct LMBufferParts {
  LMPartHandle<LMDataStore> dataStore;
  LMPartHandle<LMPrivateSession> session;
  LMSessionLinks& links;
};

// How the posting buffers reach the session's post queue.
class LMBufferPosting {
 public:
  // Schedules a null post of url; false when the session has no post queue yet.
  static bool scheduleNullPost(LMPrivateSession& session, const std::string& url);
  // Drops the waiting posts whose query holds parameter=id (escaped as in the post URLs), and no
  // post of an id that only begins the same way.
  static void clearWaitingPosts(LMPrivateSession& session, const char* parameter, const std::string& id);
};

#endif
