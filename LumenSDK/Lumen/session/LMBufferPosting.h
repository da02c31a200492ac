#ifndef LMBUFFERPOSTING_H
#define LMBUFFERPOSTING_H

#include <string>

// How the posting buffers reach the session's post queue.
class LMBufferPosting {
 public:
  // Schedules a null post of url; false when the session has no post queue yet.
  static bool scheduleNullPost(const std::string& url);
  // Drops the waiting posts whose query holds parameter=id (escaped as in the post URLs), and no
  // post of an id that only begins the same way.
  static void clearWaitingPosts(const char* parameter, const std::string& id);
};

#endif
