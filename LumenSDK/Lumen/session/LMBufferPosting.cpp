#include "LMBufferPosting.h"

#include "LMPrivateSession.h"
#include "LMServerDataTypes.h"

#include <host/PercentEncoding.h>

bool LMBufferPosting::scheduleNullPost(const std::string& url) {
  LMServicePostQueueLink* queue = LMPrivateSession::sharedInstance().postManager();
  if (!queue) return false;
  queue->scheduleDataForPost(std::make_shared<LMNullPost>(url));
  return true;
}

// Every post URL goes on after the id ("&value=..."), so the text ends with "&".
void LMBufferPosting::clearWaitingPosts(const char* parameter, const std::string& id) {
  if (LMServicePostQueueLink* queue = LMPrivateSession::sharedInstance().postManager())
    queue->clearPostsWithPartialUrlString(std::string(parameter) + "=" + host::percentEncodeComponent(id) +
                                          "&");
}
