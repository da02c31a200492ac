#ifndef LMFETCHMANAGER_H
#define LMFETCHMANAGER_H

#include "LMAbstractServerData.h"
#include "LMArchiveFile.h"
#include "LMQueuePasses.h"
#include "LMServerDataList.h"
#include "LMSessionLinks.h"

#include <host/NotificationCenter.h>
#include <host/RunLoop.h>
#include <host/Value.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class LMClientSettings;

// The one queue through which the client's screens and readers get server data: pages, images,
// leaderboards, player data and the posts the screens make. Work runs by priority (smaller first)
// within a budget of transfers; a failed transfer is retried once; answers are decoded and filed
// in a permanent cache, saved to "FetchManager" in the Documents folder, or in a cache kept for
// this run. Every finished URL is announced on the default notification centre under the URL's
// text, with the manager as sender and the user info
//   "url"      the URL's text
//   "status"   0 nothing cached for it, 1 cached and nothing queued, 2 cached and still queued,
//              3 the transfer failed with NETWORK_OP_BAD_REQUEST_ON_2X
//   "waspost"  "YES", only when the object carried a POST body
//   "transferstatus"  the last transfer's NETWORK_OP_ status, when a URL is announced after its
//              failed attempts (so that a page can tell a service that refused it from no answer).
// Main thread only, apart from the deferred cache write, which runs on a thread of its own.
class LMFetchManager : public LMServerDataHTTPDelegate, public LMFetchManagerLink {
 public:
  // Priority bands (priority and subpriority are added; smaller is more urgent).
  enum Priority : int32_t {
    PRIORITY_NAVIGATION = 1,
    PRIORITY_PAGE = 10,  // and posts; objects up to this priority always start
    PRIORITY_PREFETCH = 100,
    PRIORITY_IMAGE_PREFETCH = 400,
    PRIORITY_PLAYER_DATA = 499,
    PRIORITY_LEADERBOARDS = 500,
    PRIORITY_UNQUEUED_PAGE = 10000,
  };
  // Notification statuses beyond statusForURL's 0 to 2.
  static constexpr int32_t STATUS_FAILED = 3;
  static constexpr const char* TRANSFER_STATUS_KEY = "transferstatus";
  // Transfers of priority above PRIORITY_PAGE running after a pass, at most.
  static constexpr int FETCH_BUDGET = 6;
  // A transfer is started at most this many times until its count is reset.
  static constexpr int32_t MAX_ATTEMPTS = 2;
  // The delay of a cache write while the screens are closed.
  static constexpr int64_t WRITE_DELAY_MICROS = 3000000;
  static constexpr const char* FILE_NAME = "FetchManager";

  // The running client's manager, made on first use (from any thread) with the cache the file holds.
  static LMFetchManager& sharedInstance();
  // Stops fetching and writes the permanent cache once more before the manager goes.
  static void releaseSharedInstance();
  // On the way out: leaves the session, stops fetching and hears no more completions; the cache is
  // written when it goes.
  void retire();
  // Makes this manager the session's fetch manager and the transport's cache; call before the
  // session is made, so that it hears the manager's notices.
  void installInSession();

  ~LMFetchManager() override;
  LMFetchManager(const LMFetchManager&) = delete;
  LMFetchManager& operator=(const LMFetchManager&) = delete;

  // Queues the object at priority + subPriority, or re-prioritises the queued object of the same
  // URL instead; answers statusForURL.
  int32_t queueServerData(LMServerDataPtr data, int32_t priority, int32_t subPriority) override;
  // Queues a post at PRIORITY_PAGE, duplicates and all; answers statusForURL.
  int32_t queueServerDataForPost(LMServerDataPtr data) override;
  // The object of an equal URL in the permanent cache, the temporary cache or the queue, in that
  // order; null when there is none.
  LMServerDataPtr serverDataForURL(const std::string& url) const override;
  // 2 cached and queued, 1 cached and not queued, 0 not cached.
  int32_t statusForURL(const std::string& url) const;
  // Queues the URL's page at PRIORITY_PREFETCH unless an object fresh this run is known for it.
  void prefetchURL(const std::string& url);
  // The main screens' tab pages; the challenge and gifting tabs as the theme has them.
  void attemptToPrefetchTabs() override;

  // The screens open: cache writes happen at once. Processes the queue.
  void startFetching() override;
  // The screens close: every transfer is cancelled and the queue emptied.
  void stopFetching() override;

  // Empties both caches (complete) or keeps only their base data.
  void clearDataWithCompleteClean(bool complete) override;
  // Both caches are emptied at the first successful transfer.
  void clearDataOnFirstConnection() { m_shouldClearOnInitialConnection = true; }
  // Drops from both caches (not the queue) every object whose URL is urlPrefix or lies under it
  // (its query or sub-paths; "p1" does not cover "p10").
  void clearUrlFromCache(const std::string& urlPrefix) override;
  LMServerDataPtr findInTemporaryCache(const Picker& picks) const override;
  void removeFromTemporaryCache(const Picker& picks) override;
  // The splash banner, when a screen asked to keep it.
  static bool imageDataShouldBeInPermanentCache(const LMServerDataPtr& image);
  // Whether the client's cookie store holds cookies for the service's host.
  bool cookiesDefinedForServer() const;

  std::string saveFilePath() const;
  // The cache-write check: a changed permanent cache is written now while the screens are open,
  // else WRITE_DELAY_MICROS later on a thread of its own.
  void writeToFile();
  void cancelWriteToFileTimer();

  void serverDataFinishedNetworkOpWithStatus(LMAbstractServerData& data, int32_t status) override;
  // Reachability of the service changed: every queued object gets its attempts back.
  void reachabilityChanged();

  const void* noticeSender() const override { return this; }

  const LMServerDataList::Items& _permanentDataCache() const { return m_permanentDataCache.items(); }
  const LMServerDataList::Items& _temporaryDataCache() const { return m_temporaryDataCache.items(); }
  const LMServerDataList::Items& _fetchQueue() const { return m_fetchQueue.items(); }
  bool _isFetching() const { return m_isFetching; }
  bool _backgroundThreadRunning() const { return m_backgroundThreadRunning; }
  int32_t _cacheHighWaterMark() const { return m_cacheHighWaterMark; }

 private:
  friend class LumenClient;
  // The service of settings is the manager's; links are where it installs itself and finds the
  // theme; the cache file is read when readFile.
  LMFetchManager(const LMClientSettings& settings, LMSessionLinks& links, bool readFile);

  // Adds data at the end of the queue; url is a Url of its URL.
  void enqueue(const LMServerDataPtr& data, const LMServerDataList::Url& url);
  // A pass over the queue; one asked for during a pass (a transfer that fails at once) runs after it.
  void processOutstandingFetches();
  void startTransfers();
  void sortFetchQueue();
  void removeFetchQueueDelegates();
  // Cancels and drops every object of list whose URL is urlPrefix or lies under it.
  static void clearUrl(const LMServerDataList::Url& urlPrefix, LMServerDataList& list);
  // Keeps only base-data pages and the splash banner and page.
  static void clearUnwantedItemsFromCache(LMServerDataList& cache);

  void readFromFile();
  void doWriteToFileFromTimer();
  // Writes the archive (taken on the main thread) to path; on success the high-water mark
  // becomes count. Clears the pending mark in every case.
  void doDoWriteToFile(const std::string& path, const host::Value& archive, int32_t count);
  host::Value archivedPermanentCache() const;
  // Waits for the last deferred write, so that writes reach the file in order.
  void joinWriter();

  void fetchSucceeded(LMAbstractServerData& data);
  void fetchGone(LMAbstractServerData& data);
  // The cache a page goes to by its "basedata" word.
  LMServerDataList& cacheForPage(const LMAbstractServerData& page);
  // Files a freshly decoded object by its kind; analytics, tokens, posts and uncached pages go
  // nowhere. url, when it is a Url of the object's URL, spares hashing that URL again.
  void fileInCache(const LMServerDataPtr& object, const LMServerDataList::Url& url);
  // The object and every object equal to it; url is a Url of its URL.
  void removeFromQueue(const LMAbstractServerData& data, const LMServerDataList::Url& url);
  // statusForURL for a URL already hashed.
  int32_t statusFor(const LMServerDataList::Url& url) const;
  // A notice with the entries every notice has at hand, so that filling it in again looks none of
  // them up.
  struct Notice {
    static constexpr size_t ALWAYS_THERE = 2;  // "url" and "status"
    host::Notification notice;
    host::Value& url = notice.userInfo["url"];
    host::Value& status = notice.userInfo["status"];

    Notice() = default;
    Notice(const Notice&) = delete;  // its entries are its own notice's
    Notice& operator=(const Notice&) = delete;
  };
  void postNotification(const LMAbstractServerData& data, const std::string& name, int32_t status,
                        std::optional<int32_t> transferStatus = std::nullopt);
  // Names notice after name, with the user info of the class's comment.
  void fillNotice(Notice& notice, const LMAbstractServerData& data, const std::string& name, int32_t status,
                  std::optional<int32_t> transferStatus) const;

  LMServerDataList m_permanentDataCache;
  LMServerDataList m_temporaryDataCache;
  // What lies under a URL is asked of the queue only when a URL is gone.
  LMServerDataList m_fetchQueue{LMServerDataList::Index::URLS};
  bool m_fetchOrderChanged = false;  // an object was queued or its priority changed since the last sort
  bool m_isFetching = false;
  bool m_haveClearedOnInitialConnection = false;
  bool m_shouldClearOnInitialConnection = false;
  std::atomic<bool> m_backgroundThreadRunning{false};
  host::RunLoop::TimerId m_writeToFileTimer = 0;
  std::atomic<int32_t> m_cacheHighWaterMark{-1};
  std::thread m_writer;  // the last deferred write
  LMArchiveFile m_file{"fetch cache"};
  LMQueuePasses m_passes;
  // The objects a pass starts, emptied after it; a member so that its room is not allocated by
  // every pass (passes never overlap).
  std::vector<LMServerDataPtr> m_starting;
  const std::string m_serviceHostName;  // whose reachability counts
  const std::string m_serviceBaseUrl;   // of the tab pages prefetched
  LMSessionLinks& m_links;
  std::atomic<bool> m_retired{false};
  Notice m_notice;                 // the last one posted, filled in again by the next
  bool m_noticeDelivered = false;  // m_notice is being delivered
};

#endif
