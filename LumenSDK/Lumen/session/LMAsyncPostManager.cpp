/*
 * Sends the client's queued posts a few at a time and keeps the queue on disk between runs. A
 * scheduled post, a finished transfer, a reachability change or a reset of the tries asks for a
 * pass; the pass starts what may go, and a transfer's report then removes, parks or keeps its post
 * and asks for the next pass. The queue and the news flag belong to the main thread. Saving goes
 * through a timer to a writer thread that works on an archived copy and has to be joined before
 * another starts or the object dies.
 */
#include "LMAsyncPostManager.h"

#include "LMArchiveFile.h"
#include "LMDataStore.h"
#include "LMLoginHandler.h"
#include "LMPrivateSession.h"
#include "LMServerDataDecoder.h"
#include "LMSessionLog.h"

#include <host/Paths.h>
#include <host/Reachability.h>

#include <algorithm>

namespace {

// The page whose first fetch counts as the player having seen the service's global news.
const char* const PROFILE_PAGE = "profile.cuid";

}  // namespace

void LMAsyncPostManager::installInSession(LMSessionLinks& links) {
  // The maker holds a reference to links, not a copy, so links must outlive any session that may
  // still call it.
  links.makePostManager = [&links](LMPrivateSession& session) {
    return std::make_unique<LMAsyncPostManager>(session, links);
  };
}

LMAsyncPostManager::LMAsyncPostManager(LMPrivateSession& session, const LMSessionLinks& links)
    : m_session(session), m_links(links), m_reachabilityHost(session.serviceHostName()) {
  // Read first: the stored news flag decides whether the profile page is watched at all.
  readFromFile();
  host::NotificationCenter& center = host::NotificationCenter::defaultCenter();
  if (!m_haveSeenGlobalNews && links.fetchManager) {
    // The fetch manager names its notices after the URL fetched, so the page's full URL is the
    // notice name.
    center.addObserver(this, m_session.serviceBaseUrl() + PROFILE_PAGE, links.fetchManager->noticeSender(),
                       [this](const host::Notification& notice) { fetchUpdateNotification(notice); });
  }
  center.addObserver(this, host::Reachability::CHANGED_NOTIFICATION, nullptr,
                     [this](const host::Notification& notice) { reachabilityChanged(notice); });
}

LMAsyncPostManager::~LMAsyncPostManager() {
  host::NotificationCenter::defaultCenter().removeObserver(this);
  {
    std::lock_guard<std::mutex> lock(m_timerMutex);
    if (m_writeToFileTimer) host::RunLoop::main().cancelTimer(m_writeToFileTimer);
  }
  // Joined before the last write and before the members go: the thread uses this object, and
  // destroying a joinable std::thread ends the program.
  joinWriter();
  doDoWriteToFile(archivedQueue(), m_haveSeenGlobalNews);
}

// --- The queue ---------------------------------------------------------------------------------

void LMAsyncPostManager::scheduleDataForPost(LMServerDataPtr data) {
  m_serverDataArray.push_back(std::move(data));
  if (m_isPosting) processOutstandingData();
  // Needed although a pass schedules a write too: with posting off or background work held, no
  // pass gets that far. While a write is pending the call changes nothing.
  writeToFile();
}

void LMAsyncPostManager::startPosting() {
  m_isPosting = true;
  processOutstandingData();
}

void LMAsyncPostManager::processOutstandingData() {
  m_passes.run([this] { runPass(); });
}

void LMAsyncPostManager::runPass() {
  if (m_session.workaroundSettings().isYes(LMWorkaroundSettings::HOLD_BACKGROUND_WORK)) return;
  writeToFile();
  // Leaving here costs no post a try; a reachability change asks for a new pass.
  if (m_serverDataArray.empty() || !host::Reachability::isHostReachable(m_reachabilityHost)) return;

  int budget = POST_BUDGET;
  // A copy: a report may change the queue.
  const std::vector<LMServerDataPtr> queue = m_serverDataArray;
  for (const LMServerDataPtr& data : queue) {
    if (budget < 1) break;
    // Posts skipped here use no budget, so spent or held ones at the front do not block those
    // behind them.
    if (data->_networkOpAttemptCount() >= MAX_ATTEMPTS || !mayPost(*data)) continue;
    // A running post is not started twice but still takes its share: with a budget of 2 and one
    // running post ahead of two waiting ones, only the first of the two starts.
    if (!data->_networkOpInProgress()) data->initiatePostWithDelegate(this, m_links.httpHooks);
    --budget;
  }
}

// Null posts speak for the player, analytic reports need the terms accepted.
bool LMAsyncPostManager::mayPost(const LMAbstractServerData& data) {
  switch (data._dataType()) {
    case LMAbstractServerData::NULL_POST:
      return m_session.loginHandler()->isUserLoggedIn();
    case LMAbstractServerData::ANALYTIC:
      return m_session.loginHandler()->isUserTOSAccepted();
    default:
      return true;
  }
}

void LMAsyncPostManager::retryAllPosts() {
  // A count of 0 gets posts past the MAX_ATTEMPTS check in runPass again, including those parked
  // after a not-found answer.
  for (const LMServerDataPtr& data : m_serverDataArray) data->set_networkOpAttemptCount(0);
  writeToFile();
  processOutstandingData();
}

// The posts that stay keep their order, which is the order runPass offers them the budget in.
template <typename Predicate>
void LMAsyncPostManager::removeIf(Predicate predicate) {
  m_serverDataArray.erase(std::remove_if(m_serverDataArray.begin(), m_serverDataArray.end(),
                                         [&](const LMServerDataPtr& data) { return predicate(*data); }),
                          m_serverDataArray.end());
}

void LMAsyncPostManager::clearPostsWithPartialUrlString(const std::string& text) {
  removeIf([&](const LMAbstractServerData& data) {
    // A post under way stays queued, since its transfer still reports and that report settles it.
    return !data._networkOpInProgress() && data._url().find(text) != std::string::npos;
  });
}

void LMAsyncPostManager::removeServerDataFromManagerWithUrl(const std::string& url) {
  removeIf([&](const LMAbstractServerData& data) { return data._url() == url; });
}

void LMAsyncPostManager::clearData() {
  stopPosting();
  // No write is scheduled here; the emptied queue reaches the file with the next one, at the
  // latest from the destructor.
  m_serverDataArray.clear();
}

void LMAsyncPostManager::serverDataFinishedNetworkOpWithStatus(LMAbstractServerData& data, int32_t status) {
  switch (status) {
    case LMAbstractServerData::NETWORK_OP_SUCCEEDED:
      removeIf([&](const LMAbstractServerData& queued) { return &queued == &data || queued.isEqual(data); });
      break;
    case LMAbstractServerData::NETWORK_OP_NOT_FOUND:
    case LMAbstractServerData::NETWORK_OP_REDIRECTED_NULL_POST:
      // Counting the tries as spent keeps the post in the queue but out of the passes until
      // retryAllPosts.
      data.set_networkOpAttemptCount(MAX_ATTEMPTS);
      break;
    case LMAbstractServerData::NETWORK_OP_GONE:
      // Passes a copy of the URL: removing the post may free the object that owns the text while
      // other posts are still compared with it.
      removeServerDataFromManagerWithUrl(std::string(data._url()));
      break;
    default:  // kept: tried again until its attempts are spent
      break;
  }
  processOutstandingData();
}

void LMAsyncPostManager::reachabilityChanged(const host::Notification&) {
  processOutstandingData();
}

void LMAsyncPostManager::fetchUpdateNotification(const host::Notification& notification) {
  // The fetch manager sends 1 for a page that is cached and no longer queued; 0 (not cached) and 2
  // (cached, fetch still queued) leave the page watched.
  if (notification.info("status").integerValue() != 1) return;
  m_haveSeenGlobalNews = true;
  writeToFile();
  // Name and sender limit the removal to this page's notice, so the reachability observer stays.
  host::NotificationCenter::defaultCenter().removeObserver(this, notification.name, notification.sender);
  processOutstandingData();
}

// --- The file ----------------------------------------------------------------------------------

std::string LMAsyncPostManager::saveFilePath() const {
  return host::Paths::documentsDirectory() + "/" + FILE_NAME;
}

void LMAsyncPostManager::readFromFile() {
  const std::optional<host::Value> stored =
      m_file.read(saveFilePath(), [](const host::Value& root) { return root.array() != nullptr; });

  // Taken from the data store ahead of the return below, so the flag is restored even when there
  // is no queue file. A null value leaves it false.
  const host::Value seen = m_session.dataStore()->valueForKey(LMDataStore::HAVE_SEEN_GLOBAL_NEWS);
  if (!seen.isNull()) m_haveSeenGlobalNews = seen.boolValue();

  if (!stored) return;
  m_serverDataArray.clear();
  for (const host::Value& element : *stored->array()) {
    const host::Dictionary* archive = element.dictionary();
    LMServerDataPtr data =
        archive ? LMServerDataDecoder::initWithCoder(*archive, m_links.imageDecoding) : nullptr;
    // An element that does not decode names no post: it could never be sent.
    if (!data || data->_dataType() == 0 || data->doNotCache()) continue;
    m_serverDataArray.push_back(std::move(data));
  }
}

bool LMAsyncPostManager::writeToFile() {
  // Changes share one write: with the delay of 3 seconds, changes at 0, 1 and 2.9 seconds are all
  // saved at 3, and one at 3.1 starts a new timer.
  std::lock_guard<std::mutex> lock(m_timerMutex);
  if (!m_writeToFileTimer)
    m_writeToFileTimer =
        host::RunLoop::main().addTimer(WRITE_DELAY_MICROS, false, [this] { doWriteToFileFromTimer(); });
  return true;
}

void LMAsyncPostManager::doWriteToFileFromTimer() {
  {
    std::lock_guard<std::mutex> lock(m_timerMutex);
    // Reset before the queue is copied, so a later change schedules a write of its own.
    m_writeToFileTimer = 0;
  }
  // Assigning to a std::thread that is still joinable would end the program. The new thread gets
  // its own copy of the archive, so the queue may change while it writes.
  joinWriter();
  m_writer = std::thread(&LMAsyncPostManager::doDoWriteToFile, this, archivedQueue(), m_haveSeenGlobalNews);
}

host::Array LMAsyncPostManager::archivedQueue() const {
  host::Array archived;
  for (const LMServerDataPtr& data : m_serverDataArray) archived.emplace_back(data->encodeWithCoder());
  return archived;
}

void LMAsyncPostManager::doDoWriteToFile(const host::Array& archivedQueue, bool haveSeenGlobalNews) {
  std::lock_guard<std::mutex> lock(m_fileMutex);
  m_file.write(saveFilePath(), archivedQueue);
  LMDataStore& store = *m_session.dataStore();
  store.setValue(LMDataStore::HAVE_SEEN_GLOBAL_NEWS, haveSeenGlobalNews);
  store.writeToFile();
}

void LMAsyncPostManager::joinWriter() {
  if (m_writer.joinable()) m_writer.join();
}
