#ifndef LMASYNCPOSTMANAGER_H
#define LMASYNCPOSTMANAGER_H

#include "LMAbstractServerData.h"
#include "LMArchiveFile.h"
#include "LMQueuePasses.h"
#include "LMSessionLinks.h"

#include <host/NotificationCenter.h>
#include <host/RunLoop.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LMPrivateSession;

// The posts the client makes on its own behalf (scores, achievements, offers, the challenge
// result, the push device token, the run's analytic report): one queue, kept across runs in
// FILE_NAME in the Documents folder, sent at most POST_BUDGET at a time while the service host is
// reachable. Every pass is held while the game has switched background work off (workaround
// setting 2 "YES"); null posts wait until the player is logged in, analytic reports until the terms
// are accepted. A post leaves the queue when it succeeds or is gone (410); after MAX_ATTEMPTS
// failed tries it waits for retryAllPosts. Posts that must not be cached (device tokens, posted
// pages) do not outlive their run.
//
// Main thread, apart from the file write: a change schedules one write WRITE_DELAY_MICROS later,
// made on a background thread from a copy of the queue taken on the main thread.
class LMAsyncPostManager : public LMServicePostQueueLink, private LMServerDataHTTPDelegate {
 public:
  static constexpr const char* FILE_NAME = "PostManager";
  static constexpr int64_t WRITE_DELAY_MICROS = 3000000;
  static constexpr int POST_BUDGET = 2;
  static constexpr int32_t MAX_ATTEMPTS = 2;

  // Makes the session create its post queue as one of these, watching the fetch manager installed
  // in links at that time.
  static void installInSession(LMSessionLinks& links);

  // Posting off; reads the file; observes reachability and, until it has been seen once, the
  // notice for the profile page of the fetch manager installed in links (none without one). The
  // session's post queue, made by the session; its posts go with the transport's hooks in links.
  LMAsyncPostManager(LMPrivateSession& session, const LMSessionLinks& links);
  // Writes the queue at once, then drops it: running transfers end silently.
  ~LMAsyncPostManager() override;
  LMAsyncPostManager(const LMAsyncPostManager&) = delete;
  LMAsyncPostManager& operator=(const LMAsyncPostManager&) = delete;

  // Appends data; sends at once while posting is on.
  void scheduleDataForPost(LMServerDataPtr data) override;
  void startPosting() override;
  // Running transfers go on.
  void stopPosting() { m_isPosting = false; }
  // Starts what may start now.
  void processOutstandingData();
  // Every post gets its tries back.
  void retryAllPosts() override;
  // Removes every queued post with no transfer running whose URL contains text.
  void clearPostsWithPartialUrlString(const std::string& text) override;
  // Removes every queued post whose URL is url.
  void removeServerDataFromManagerWithUrl(const std::string& url);
  // Posting off and an empty queue.
  void clearData();

  void reachabilityChanged(const host::Notification& notification);
  // The profile page's fetch: once it is in the cache, the global news count as seen.
  void fetchUpdateNotification(const host::Notification& notification);

  std::string saveFilePath() const;
  // Takes the file's queue (a damaged file is set aside and logged), then drops what may not
  // outlive its run.
  void readFromFile();
  // Schedules the delayed write unless one is pending; always true.
  bool writeToFile();

  const std::vector<LMServerDataPtr>& _serverDataArray() const { return m_serverDataArray; }
  bool _isPosting() const { return m_isPosting; }
  bool _haveSeenGlobalNews() const { return m_haveSeenGlobalNews; }

 private:
  LMPrivateSession& m_session;
  const LMSessionLinks& m_links;
  std::vector<LMServerDataPtr> m_serverDataArray;
  bool m_isPosting = false;
  bool m_haveSeenGlobalNews = false;
  host::RunLoop::TimerId m_writeToFileTimer = 0;  // 0 when none is pending
  std::mutex m_timerMutex;                        // serialises scheduling the write
  std::thread m_writer;                           // the last background write
  std::mutex m_fileMutex;                         // one write of the file at a time
  LMArchiveFile m_file{"post queue"};
  const std::string m_reachabilityHost;
  LMQueuePasses m_passes;

  void serverDataFinishedNetworkOpWithStatus(LMAbstractServerData& data, int32_t status) override;
  void runPass();
  bool mayPost(const LMAbstractServerData& data);
  template <typename Predicate>
  void removeIf(Predicate predicate);
  void doWriteToFileFromTimer();
  // Writes the archived queue and the news flag.
  void doDoWriteToFile(const host::Array& archivedQueue, bool haveSeenGlobalNews);
  host::Array archivedQueue() const;
  void joinWriter();
};

#endif
