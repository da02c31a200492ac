/*
 * Puts the buffers' null posts on the session's post queue and takes waiting ones off by a piece
 * of their URL; without a queue, nothing is posted or cleared.
 */
#include "LMBufferPosting.h"

#include "LMPrivateSession.h"
#include "LMServerDataTypes.h"

#include <host/PercentEncoding.h>

bool LMBufferPosting::scheduleNullPost(LMPrivateSession& session, const std::string& url) {
  LMServicePostQueueLink* queue = session.postManager();
  if (!queue) return false;
  queue->scheduleDataForPost(std::make_shared<LMNullPost>(url));
  return true;
}

// Every post URL goes on after the id ("&value=..."), so the text ends with "&".
void LMBufferPosting::clearWaitingPosts(LMPrivateSession& session, const char* parameter,
                                        const std::string& id) {
  // For parameter "id" and id "12" the text is "id=12&", which "id=123&" does not contain.
  if (LMServicePostQueueLink* queue = session.postManager())
    queue->clearPostsWithPartialUrlString(std::string(parameter) + "=" + host::percentEncodeComponent(id) +
                                          "&");
}
