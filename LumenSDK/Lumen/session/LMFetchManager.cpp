/*
 * Fetches the service's pages, images and data by priority and keeps them in a permanent cache,
 * which is saved to disk, and a temporary one. Queueing an object asks for a pass; the pass starts
 * transfers within a budget, and a successful one has its result filed, its object taken off the
 * queue and a notice posted under the URL, before the next pass. A URL's status follows from which
 * lists hold it. The file is rewritten when the permanent cache's size differs from the high-water
 * mark, which is set to -1 to force a write.
 */
#include "LMFetchManager.h"

#include "LMArchiveFile.h"
#include "LMClientPart.h"
#include "LMClientSettings.h"
#include "LMServerDataDecoder.h"
#include "LMSessionLog.h"
#include "LMUIDescription.h"

#include <host/HttpClient.h>
#include <host/NotificationCenter.h>
#include <host/Paths.h>
#include <host/Reachability.h>
#include <host/Text.h>

#include <algorithm>

namespace {

const char* const CHALLENGE_START = "/challenge_start?challengeID=";
const char* const SPLASH_BANNER = "advert_global.img";
const char* const SPLASH_PAGE = "splash.cuid";

// Pages that pass this test go to the permanent cache and survive a partial clean.
bool isBaseDataPage(const LMAbstractServerData& data) {
  const auto* page = dynamic_cast<const LMUIDescription*>(&data);
  return page && page->isCacheControlInitial();
}

// The queue's order.
bool fetchedBefore(const LMServerDataPtr& a, const LMServerDataPtr& b) {
  return a->fetchComparator(*b) < 0;
}

// Sets the user info's entry of key in place, adds it, or takes it out when there is no value.
void setInfo(host::Dictionary& info, std::string_view key, std::optional<host::Value> value) {
  const auto entry = info.find(key);
  if (entry == info.end()) {
    if (value) info.emplace(std::string(key), std::move(*value));
  } else if (value) {
    entry->second = std::move(*value);
  } else {
    info.erase(entry);
  }
}

// Sets value to text, in the room of the text it holds when it holds one.
void setText(host::Value& value, const std::string& text) {
  if (std::string* held = value.string())
    *held = text;
  else
    value = host::Value(std::string_view(text));
}

// The host of "host:port".
std::string hostName(const std::string& serviceHost) {
  // "host:8080" gives "host"; without a colon find answers npos and substr takes the whole text.
  return serviceHost.substr(0, serviceHost.find(':'));
}

}  // namespace

// --- Life cycle --------------------------------------------------------------------------------

LMFetchManager& LMFetchManager::sharedInstance() {
  return LMClientPart<LMFetchManager>::current().get();
}

void LMFetchManager::releaseSharedInstance() {
  LMClientPart<LMFetchManager>::current().release();
}

void LMFetchManager::retire() {
  // Set before anything is torn down, so that a transfer reporting from here on is ignored.
  m_retired = true;
  // Another manager may have been installed since; its link is left alone.
  if (m_links.fetchManager == this) m_links.fetchManager = nullptr;
  stopFetching();
  cancelWriteToFileTimer();
}

void LMFetchManager::installInSession() {
  m_links.fetchManager = this;
}

LMFetchManager::LMFetchManager(const LMClientSettings& settings, LMSessionLinks& links, bool readFile)
    : m_serviceHostName(hostName(settings.serviceHost())),
      m_serviceBaseUrl(settings.serviceBaseUrl()),
      m_links(links) {
  host::NotificationCenter::defaultCenter().addObserver(
      this, host::Reachability::CHANGED_NOTIFICATION, nullptr, [this](const host::Notification& notice) {
        const std::string changed = notice.info("host").stringValue();
        // A notice that names no host is taken to concern the service host too.
        if (changed.empty() || changed == m_serviceHostName) reachabilityChanged();
      });
  if (readFile) readFromFile();
}

LMFetchManager::~LMFetchManager() {
  cancelWriteToFileTimer();
  // The writer thread uses m_file and this object's members, so it has to finish before the last
  // write, made here on the calling thread.
  joinWriter();
  doDoWriteToFile(saveFilePath(), archivedPermanentCache(), int32_t(m_permanentDataCache.size()));
  // Objects may still be held elsewhere with a transfer running; without this they would report to
  // a destroyed manager.
  removeFetchQueueDelegates();
  host::NotificationCenter::defaultCenter().removeObserver(this);
}

// --- Queueing ----------------------------------------------------------------------------------

int32_t LMFetchManager::queueServerData(LMServerDataPtr data, int32_t priority, int32_t subPriority) {
  const LMServerDataList::Url url(data->_url());
  // One queued object serves repeated requests for a URL: it takes the new priority and gets its
  // tries back, and the object passed in is not used. Its in-progress flag is left alone, so a
  // running transfer is not started a second time.
  if (LMServerDataPtr queued = m_fetchQueue.find(url)) {
    queued->set_fetchPriority(priority + subPriority);
    queued->set_networkOpAttemptCount(0);
    m_fetchOrderChanged = true;
  } else {
    data->set_fetchPriority(priority + subPriority);
    data->set_networkOpAttemptCount(0);
    data->set_networkOpInProgress(false);
    enqueue(data, url);
  }
  processOutstandingFetches();
  // Read after the pass, because a transfer that could not start may already have reported and
  // changed the lists.
  return statusFor(url);
}

int32_t LMFetchManager::queueServerDataForPost(LMServerDataPtr data) {
  data->set_fetchPriority(PRIORITY_PAGE);
  data->set_networkOpAttemptCount(0);
  data->set_networkOpInProgress(false);
  // Unlike queueServerData, this does not reuse a queued object of the same URL, so the post's own
  // data is what gets queued.
  enqueue(data, LMServerDataList::Url(data->_url()));
  processOutstandingFetches();
  return statusForURL(data->_url());
}

void LMFetchManager::enqueue(const LMServerDataPtr& data, const LMServerDataList::Url& url) {
  // Added at the end, the object keeps the queue in order unless it goes before the last one.
  if (!m_fetchQueue.empty() && fetchedBefore(data, m_fetchQueue.items().back())) m_fetchOrderChanged = true;
  // Comes after the comparison above, which needs the former last object still at the back.
  m_fetchQueue.add(data, url);
}

void LMFetchManager::processOutstandingFetches() {
  m_passes.run([this] { startTransfers(); });
}

// The reachability monitor needs no starting here: host::Reachability posts every change.
void LMFetchManager::startTransfers() {
  // Ahead of the empty-queue return, so that the pass after the last fetch still saves what that
  // fetch brought.
  writeToFile();
  if (m_fetchQueue.empty()) return;
  sortFetchQueue();
  // Chosen before any of them starts: a transfer that cannot start reports at once, and its
  // handling may change the queue (the pass it asks for then runs after this one).
  m_starting.clear();  // left over when a start threw
  int budget = FETCH_BUDGET;
  auto consider = [&](const LMServerDataPtr& data) {
    // Objects out of tries cost no budget and do not hold up those behind them.
    if (data->_networkOpAttemptCount() >= MAX_ATTEMPTS) return;
    if (!data->_networkOpInProgress()) m_starting.push_back(data);
    // Running transfers count as well: with 3 left and two objects running at the front, a single
    // new one starts before the budget is spent.
    --budget;
  };
  // The queue runs by priority as an unsigned number: negative priorities, which always start,
  // come last (the last object tells whether there are any, and most often there are none).
  // Before them, once the budget is spent, only lower priorities follow.
  const auto nonNegative = [](const LMServerDataPtr& data) { return data->_fetchPriority() >= 0; };
  // Relies on the sort above: partition_point needs the non-negative priorities together in front.
  // Calling back() is allowed because the empty queue has already returned.
  const auto firstNegative =
      nonNegative(m_fetchQueue.items().back())
          ? m_fetchQueue.end()
          : std::partition_point(m_fetchQueue.begin(), m_fetchQueue.end(), nonNegative);
  for (auto it = m_fetchQueue.begin(); it != firstNegative; ++it) {
    // Priorities up to PRIORITY_PAGE start even beyond the budget. As the queue is sorted, the
    // first higher number ends the search.
    if (budget <= 0 && (*it)->_fetchPriority() > PRIORITY_PAGE) break;
    consider(*it);
  }
  // These go through the same checks for spent tries and running transfers, but the budget no
  // longer stops them.
  std::for_each(firstNegative, m_fetchQueue.end(), consider);
  for (const LMServerDataPtr& data : m_starting) {
    // Checked again right before the start: the report of an object started earlier in this loop
    // may have removed this one. The reference in m_starting keeps it alive until here.
    if (!m_fetchQueue.contains(data) || data->_networkOpInProgress()) continue;
    if (data->_postData())
      data->initiatePostWithDelegate(this, m_links.httpHooks);
    else
      data->initiateGetWithDelegate(this, m_links.httpHooks);
  }
  // Gives up the extra references, so finished objects are not kept alive until the next pass.
  m_starting.clear();
}

// Only queueing changes the order: objects come in at the end, or a queued one changes priority.
void LMFetchManager::sortFetchQueue() {
  if (!m_fetchOrderChanged) return;
  m_fetchQueue.sort(fetchedBefore);
  m_fetchOrderChanged = false;
}

void LMFetchManager::removeFetchQueueDelegates() {
  for (const LMServerDataPtr& data : m_fetchQueue) data->clearDelegate();
}

void LMFetchManager::startFetching() {
  m_isFetching = true;
  processOutstandingFetches();
}

void LMFetchManager::stopFetching() {
  m_isFetching = false;
  // Has to come before the clear, after which the objects can no longer be reached through the
  // queue to detach them.
  removeFetchQueueDelegates();
  m_fetchQueue.clear();
  cancelWriteToFileTimer();
}

void LMFetchManager::reachabilityChanged() {
  // Tries spent under the former network state no longer count, so objects left waiting after
  // their failures become eligible again.
  for (const LMServerDataPtr& data : m_fetchQueue) data->set_networkOpAttemptCount(0);
  processOutstandingFetches();
}

// --- Completions -------------------------------------------------------------------------------

void LMFetchManager::serverDataFinishedNetworkOpWithStatus(LMAbstractServerData& data, int32_t status) {
  // A manager on its way out hears nothing more.
  if (m_retired) return;
  // Handling takes the object out of the queue, which may hold the last reference to it.
  const LMServerDataPtr keepAlive = data.shared_from_this();
  switch (status) {
    case LMAbstractServerData::NETWORK_OP_BAD_REQUEST_ON_2X:
      postNotification(data, data._url(), STATUS_FAILED);
      return;
    case LMAbstractServerData::NETWORK_OP_GONE:
      fetchGone(data);
      return;
    case LMAbstractServerData::NETWORK_OP_SUCCEEDED:
      fetchSucceeded(data);
      return;
    default:
      // Retried at once after a first failure; announced after the second and left waiting.
      if (data._networkOpAttemptCount() == MAX_ATTEMPTS)
        postNotification(data, data._url(), statusForURL(data._url()), status);
      // Below MAX_ATTEMPTS this pass may start the object again; at the limit it is passed over
      // until queueing or a reachability change resets its count.
      processOutstandingFetches();
  }
}

void LMFetchManager::fetchSucceeded(LMAbstractServerData& data) {
  // The clean waits for a first success, so the old caches stay usable until the service has
  // answered. It runs before the result is filed, which would otherwise be wiped too, and the
  // second flag keeps it from happening twice.
  if (m_shouldClearOnInitialConnection && !m_haveClearedOnInitialConnection) {
    clearDataWithCompleteClean(true);
    m_shouldClearOnInitialConnection = false;
    m_haveClearedOnInitialConnection = true;
  }
  const LMServerDataList::Url url(data._url());
  LMServerDataPtr announced;  // whose URL names the notice
  if (data.updatedDataAvailable()) {
    LMServerDataPtr updated = LMServerDataDecoder::serverDataFromUpdatedData(data, m_links.imageDecoding);
    updated->set_sourceUrl(data._sourceUrl());
    updated->set_freshThisSession(true);
    // Both caches are cleared because the old copy may lie in the other one than fileInCache picks
    // now. Clearing after filing would take the new object out as well.
    clearUrl(url, m_permanentDataCache);
    clearUrl(url, m_temporaryDataCache);
    fileInCache(updated, url);
    announced = std::move(updated);
    writeToFile();
  } else if (data.dataAvailable()) {
    // A cached object whose refresh brought no bytes.
    const LMServerDataPtr same = data.shared_from_this();
    // Nothing new to decode: the object itself is marked fresh, and addOnce keeps one that is
    // already cached from being listed twice.
    same->set_freshThisSession(true);
    if (data._dataType() == LMAbstractServerData::UI_DESCRIPTION && !data.doNotCache())
      cacheForPage(data).addOnce(same);
    else if (data._dataType() == LMAbstractServerData::IMAGE)
      m_temporaryDataCache.addOnce(same);
    announced = same;
  }
  // Must precede the notice. With the object still queued, statusFor would answer 2 instead of 1,
  // and LMAsyncPostManager's watch on the profile page would ignore the notice.
  removeFromQueue(data, url);
  if (announced && !announced->_url().empty()) postNotification(data, announced->_url(), statusFor(url));
  processOutstandingFetches();
}

void LMFetchManager::fetchGone(LMAbstractServerData& data) {
  if (host::contains(data._url(), CHALLENGE_START)) {
    if (data.updatedDataAvailable())
      m_temporaryDataCache.add(LMServerDataDecoder::serverDataFromUpdatedData(data, m_links.imageDecoding));
    postNotification(data, data._url(), 1);  // the challenge's answer is there
    return;
  }
  const std::string goneText = data._url();
  const LMServerDataList::Url gone(goneText);
  // Clears by URL prefix, so objects filed under the gone URL leave the caches and the queue with
  // it.
  clearUrl(gone, m_permanentDataCache);
  clearUrl(gone, m_temporaryDataCache);
  clearUrl(gone, m_fetchQueue);
  // No cache has size -1, so the next writeToFile does not skip its write even if the cache has
  // grown back to the size last saved.
  m_cacheHighWaterMark = -1;
  processOutstandingFetches();
}

LMServerDataList& LMFetchManager::cacheForPage(const LMAbstractServerData& page) {
  return isBaseDataPage(page) ? m_permanentDataCache : m_temporaryDataCache;
}

// An object that is not filed, such as a page marked doNotCache, is still announced by
// fetchSucceeded; with the old copies cleared, its notice carries status 0.
void LMFetchManager::fileInCache(const LMServerDataPtr& object, const LMServerDataList::Url& url) {
  switch (object->_dataType()) {
    case LMAbstractServerData::UI_DESCRIPTION:
      if (!object->doNotCache()) cacheForPage(*object).add(object, url);
      break;
    case LMAbstractServerData::IMAGE:
      (imageDataShouldBeInPermanentCache(object) ? m_permanentDataCache : m_temporaryDataCache)
          .add(object, url);
      break;
    case LMAbstractServerData::LEADERBOARD:
    case LMAbstractServerData::GAME_CENTER_LEADERBOARD:
    case LMAbstractServerData::GAME_CENTER_ACHIEVEMENT:
    case LMAbstractServerData::PLAYER_DATA:
    case LMAbstractServerData::ACHIEVEMENT:
    case LMAbstractServerData::AFFILIATE:
      m_temporaryDataCache.add(object, url);
      break;
    default:
      break;
  }
}

void LMFetchManager::removeFromQueue(const LMAbstractServerData& data, const LMServerDataList::Url& url) {
  // An object without data equals no other.
  if (!data._mainDataDictionary()) return m_fetchQueue.remove(data, url);
  m_fetchQueue.removeIf(
      [&](const LMAbstractServerData& queued) { return &queued == &data || queued.isEqual(data); });
}

void LMFetchManager::postNotification(const LMAbstractServerData& data, const std::string& name,
                                      int32_t status, std::optional<int32_t> transferStatus) {
  host::NotificationCenter& center = host::NotificationCenter::defaultCenter();
  // A notice posted while the kept one is delivered (an observer's work may end in one) is made anew.
  if (m_noticeDelivered) {
    Notice nested;
    fillNotice(nested, data, name, status, transferStatus);
    return center.post(nested.notice);
  }
  // The kept notice is filled in again, so that its name and user-info entries keep their room. An
  // observer's exception leaves the flag set: the notices after it are made anew, slower but alike.
  fillNotice(m_notice, data, name, status, transferStatus);
  m_noticeDelivered = true;
  // Observers run inside this call and may queue or finish fetches, which can lead back into
  // postNotification while the kept notice is in use.
  center.post(m_notice.notice);
  m_noticeDelivered = false;
}

void LMFetchManager::fillNotice(Notice& notice, const LMAbstractServerData& data, const std::string& name,
                                int32_t status, std::optional<int32_t> transferStatus) const {
  notice.notice.name = name;
  notice.notice.sender = this;
  setText(notice.url, name);
  notice.status = status;
  // Most notices have neither of the other entries: only one that has or had any looks them up.
  host::Dictionary& info = notice.notice.userInfo;
  // A larger size means the notice's last use left an entry behind. It has to be taken out below,
  // or a plain fetch announced after a post would still say "waspost".
  if (info.size() == Notice::ALWAYS_THERE && !data._postData() && !transferStatus) return;
  setInfo(info, "waspost", data._postData() ? std::optional<host::Value>("YES") : std::nullopt);
  setInfo(info, TRANSFER_STATUS_KEY,
          transferStatus ? std::optional<host::Value>(*transferStatus) : std::nullopt);
}

// --- Lookups -----------------------------------------------------------------------------------

LMServerDataPtr LMFetchManager::serverDataForURL(const std::string& text) const {
  const LMServerDataList::Url url(text);
  // The order matters: a cached copy is preferred to a queued object of the same URL.
  for (const LMServerDataList* list : {&m_permanentDataCache, &m_temporaryDataCache, &m_fetchQueue}) {
    if (LMServerDataPtr found = list->find(url)) return found;
  }
  return nullptr;
}

int32_t LMFetchManager::statusForURL(const std::string& url) const {
  return statusFor(LMServerDataList::Url(url));
}

// Answers 0 when neither cache has the URL, even if a fetch is queued; 2 when it is cached and a
// fetch is queued, so the copy may soon be replaced; 1 when it is cached and nothing is queued.
int32_t LMFetchManager::statusFor(const LMServerDataList::Url& url) const {
  const bool cached = m_permanentDataCache.contains(url) || m_temporaryDataCache.contains(url);
  if (!cached) return 0;
  return m_fetchQueue.contains(url) ? 2 : 1;
}

// --- Prefetching -------------------------------------------------------------------------------

void LMFetchManager::prefetchURL(const std::string& url) {
  const LMServerDataPtr known = serverDataForURL(url);
  if (known && known->_freshThisSession()) return;
  // A known but stale object is queued itself rather than a new one, so a refresh that brings no
  // bytes can simply mark it fresh in fetchSucceeded.
  queueServerData(known ? known : std::make_shared<LMUIDescription>(url, PRIORITY_PREFETCH, 0),
                  PRIORITY_PREFETCH, 0);
}

void LMFetchManager::attemptToPrefetchTabs() {
  for (const char* page : {"profile.cuid", "leaderboard.cuid", "achievements.cuid"})
    prefetchURL(m_serviceBaseUrl + page);
  LMThemeManagerLink* themes = m_links.themeManager;
  // Without a theme manager or caps the text is empty, and just the three pages above are
  // prefetched.
  const std::string caps = themes ? themes->themeCapsString().value_or("") : "";
  if (host::contains(caps, "challengestab")) prefetchURL(m_serviceBaseUrl + "challenges.cuid");
  if (host::contains(caps, "giftingtab")) prefetchURL(m_serviceBaseUrl + "gifts_and_market.cuid");
}

// --- Cleaning ----------------------------------------------------------------------------------

void LMFetchManager::clearDataWithCompleteClean(bool complete) {
  // A complete clean empties both caches; a partial one spares base data pages and the splash page
  // and banner, wherever they are cached.
  if (complete) {
    m_permanentDataCache.clear();
    m_temporaryDataCache.clear();
  } else {
    clearUnwantedItemsFromCache(m_permanentDataCache);
    clearUnwantedItemsFromCache(m_temporaryDataCache);
  }
  m_cacheHighWaterMark = -1;
}

void LMFetchManager::clearUrlFromCache(const std::string& text) {
  const LMServerDataList::Url urlPrefix(text);
  clearUrl(urlPrefix, m_permanentDataCache);
  clearUrl(urlPrefix, m_temporaryDataCache);
  m_cacheHighWaterMark = -1;
}

LMServerDataPtr LMFetchManager::findInTemporaryCache(const Picker& picks) const {
  const auto found = std::find_if(m_temporaryDataCache.begin(), m_temporaryDataCache.end(),
                                  [&](const LMServerDataPtr& data) { return picks(*data); });
  // Answers the first match in list order, or null when nothing matches.
  return found == m_temporaryDataCache.end() ? nullptr : *found;
}

void LMFetchManager::removeFromTemporaryCache(const Picker& picks) {
  m_temporaryDataCache.removeIf(picks);
}

void LMFetchManager::clearUrl(const LMServerDataList::Url& urlPrefix, LMServerDataList& list) {
  // The removed objects are handed back so that they can be detached: one with a transfer still
  // running would otherwise report for a URL just cleared.
  for (const LMServerDataPtr& data : list.removeUnder(urlPrefix)) data->clearDelegate();
}

void LMFetchManager::clearUnwantedItemsFromCache(LMServerDataList& cache) {
  cache.removeIf([](const LMAbstractServerData& data) {
    return !isBaseDataPage(data) && !host::contains(data._url(), SPLASH_BANNER) &&
           !host::contains(data._url(), SPLASH_PAGE);
  });
}

bool LMFetchManager::imageDataShouldBeInPermanentCache(const LMServerDataPtr& image) {
  // Among images, only a splash banner marked for it is kept across runs; others go to the
  // temporary cache.
  return image && image->_placeInPermanentCache() && host::contains(image->_url(), SPLASH_BANNER);
}

// Cookie lines: domain (a leading "." for the domain and its subdomains; "#HttpOnly_" before
// cookies scripts may not read), subdomain flag, path, secure, expiry, name, value.
bool LMFetchManager::cookiesDefinedForServer() const {
  static const std::string HTTP_ONLY = "#HttpOnly_";
  const std::string basePath = "/lumen/";
  for (const std::string& line : m_links.httpHooks.httpClient().cookies()) {
    std::string domain = line.substr(0, line.find('\t'));
    if (host::startsWith(domain, HTTP_ONLY)) domain.erase(0, HTTP_ONLY.size());
    // Skips two tabs, past the domain and the subdomain flag, to reach the path field.
    const size_t pathStart = line.find('\t', line.find('\t') + 1) + 1;
    const std::string path = line.substr(pathStart, line.find('\t', pathStart) - pathStart);
    // The compared ending includes the leading dot: for host "a.b.c", domain ".b.c" matches the
    // last four characters, while host "ab.c" does not match it. The size check keeps the
    // subtraction from wrapping below zero.
    const bool hostMatches =
        domain == m_serviceHostName ||
        (host::startsWith(domain, ".") &&
         (domain.substr(1) == m_serviceHostName ||
          (m_serviceHostName.size() > domain.size() &&
           m_serviceHostName.compare(m_serviceHostName.size() - domain.size(), domain.size(), domain) == 0)));
    // The cookie's path must be a beginning of "/lumen/": "/" and "/lumen" pass, "/lumen/x" does
    // not.
    if (hostMatches && host::startsWith(basePath, path)) return true;
  }
  return false;
}

// --- Persistence -------------------------------------------------------------------------------

std::string LMFetchManager::saveFilePath() const {
  return host::Paths::documentsDirectory() + "/" + FILE_NAME;
}

void LMFetchManager::readFromFile() {
  const std::optional<host::Value> stored =
      m_file.read(saveFilePath(), [](const host::Value& root) { return root.array() != nullptr; });
  if (!stored) return;
  for (const host::Value& element : *stored->array()) {
    // Elements that are not dictionaries are skipped, and the rest of the file is still used.
    if (const host::Dictionary* archive = element.dictionary())
      m_permanentDataCache.add(LMServerDataDecoder::initWithCoder(*archive, m_links.imageDecoding));
  }
}

void LMFetchManager::writeToFile() {
  const int32_t count = int32_t(m_permanentDataCache.size());
  // Skips the work when the size equals the one last written or a delayed write is already on its
  // way. Only the number of objects is compared, so a change that keeps the number needs the mark
  // set to -1 to be saved.
  if (count == m_cacheHighWaterMark || m_backgroundThreadRunning) return;
  // While fetching is on, the file is written at once on this thread; otherwise the write is
  // delayed and made in the background.
  if (m_isFetching) {
    joinWriter();
    doDoWriteToFile(saveFilePath(), archivedPermanentCache(), count);
    return;
  }
  // Stays set from here through the delay and the write itself, so passes in between schedule no
  // second write.
  m_backgroundThreadRunning = true;
  host::RunLoop::main().cancelTimer(m_writeToFileTimer);  // one cancelled while its write still ran
  m_writeToFileTimer =
      host::RunLoop::main().addTimer(WRITE_DELAY_MICROS, false, [this] { doWriteToFileFromTimer(); });
}

void LMFetchManager::doWriteToFileFromTimer() {
  m_writeToFileTimer = 0;
  // The previous thread must be joined first: assigning to a joinable std::thread ends the
  // program.
  joinWriter();
  // Archive and count are both taken here, before the thread starts, so the mark it sets matches
  // what it wrote even if the cache changes meanwhile.
  m_writer = std::thread(&LMFetchManager::doDoWriteToFile, this, saveFilePath(), archivedPermanentCache(),
                         int32_t(m_permanentDataCache.size()));
}

void LMFetchManager::doDoWriteToFile(const std::string& path, const host::Value& archive, int32_t count) {
  // Also runs on the writer thread, where an exception that escaped would end the program.
  try {
    // The mark moves only after a successful write, so a failed one is attempted again by a later
    // pass.
    if (m_file.write(path, archive)) m_cacheHighWaterMark = count;
  } catch (const std::exception& error) {
    LMSessionLog::error("The fetch cache was not written: %s", error.what());
  }
  // Outside the try block so that a failed write resets the flag too; left set, it would make
  // writeToFile return early from then on.
  m_backgroundThreadRunning = false;
}

host::Value LMFetchManager::archivedPermanentCache() const {
  host::Array archive;
  archive.reserve(m_permanentDataCache.size());
  // Encoded in list order, which is the order readFromFile adds the objects back in.
  for (const LMServerDataPtr& data : m_permanentDataCache) archive.emplace_back(data->encodeWithCoder());
  return archive;
}

void LMFetchManager::joinWriter() {
  if (m_writer.joinable()) m_writer.join();
}

void LMFetchManager::cancelWriteToFileTimer() {
  host::RunLoop::main().cancelTimer(m_writeToFileTimer);
  m_writeToFileTimer = 0;
  // With the timer gone, no write is coming to reset the flag, so it is reset here and writeToFile
  // can schedule again.
  m_backgroundThreadRunning = false;
}
