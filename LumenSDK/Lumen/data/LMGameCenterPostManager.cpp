/*
 * Holds score and achievement reports per player, saves them to a file and hands them to Game
 * Center. scheduleDataForPost adds a report, a pass in processOutstandingData picks some for the
 * signed-in player, and the answer to doGameCenterPost arrives in postItemFinished, which removes
 * the report and asks for another pass, or marks it failed. The queue, in-flight and failed maps
 * share the same report objects and one recursive mutex, so methods holding the lock can call one
 * another. An in-flight or failed report stays in the queue, so it is still in the file if the run
 * ends early.
 */
#include "LMGameCenterPostManager.h"

#include "LMArchiveFile.h"

#include <host/GameKit.h>
#include <host/NotificationCenter.h>
#include <host/Paths.h>
#include <host/Reachability.h>
#include <host/RunLoop.h>
#include <host/SystemLog.h>

#include <algorithm>

using host::Array;
using host::Dictionary;
using host::Value;

namespace {

// These strings are stored in the file and matched again by reportOf, so changing one makes the
// records saved with it unreadable.
const char* const KIND_SCORE = "score";
const char* const KIND_ACHIEVEMENT = "achievement";

// The file keeps each report as its own record: kind, Game Center id, and value or percent.
Value recordOf(const LMGameCenterReport& report) {
  if (report.kind == LMGameCenterReport::SCORE)
    return Dictionary{{"kind", KIND_SCORE},
                      {"id", report.gameCenterId},
                      {"value", Value(static_cast<long long>(report.value))}};
  return Dictionary{
      {"kind", KIND_ACHIEVEMENT}, {"id", report.gameCenterId}, {"percent", report.percentComplete}};
}

LMGameCenterReportPtr reportOf(const Value& record) {
  const std::string* kind = record["kind"].string();
  const std::string* id = record["id"].string();
  // The kind, the id and the number that belongs to the kind must all be there with the right
  // type; otherwise the result is null and reportsOf drops the record.
  if (!kind || !id) return nullptr;
  if (*kind == KIND_SCORE && record["value"].isNumber())
    return LMGameCenterReport::score(*id, record["value"].integerValue());
  if (*kind == KIND_ACHIEVEMENT && record["percent"].isNumber())
    return LMGameCenterReport::achievement(*id, record["percent"].doubleValue());
  return nullptr;
}

// Records that do not read as reports are left out.
std::vector<LMGameCenterReportPtr> reportsOf(const Array& records) {
  std::vector<LMGameCenterReportPtr> reports;
  for (const Value& record : records) {
    // Each loaded report is a new object, so it matches nothing in the in-flight or failed maps,
    // which compare pointers.
    if (LMGameCenterReportPtr report = reportOf(record)) reports.push_back(std::move(report));
  }
  return reports;
}

// The current form maps each player to a list of reports; the older one is a bare list of reports
// made before reports had players.
bool isQueueArchive(const Value& root) {
  // readFromFile dereferences array() without a test and relies on this check for it. An empty
  // dictionary passes, since all_of over no entries is true, and that is what an empty queue is
  // saved as.
  if (root.array()) return true;
  if (!root.dictionary()) return false;
  return std::all_of(root.dictionary()->begin(), root.dictionary()->end(),
                     [](const auto& entry) { return entry.second.array() != nullptr; });
}

bool contains(const LMGameCenterPostManager::Queue& queue, const std::string& player,
              const LMGameCenterReportPtr& report) {
  const auto entry = queue.find(player);
  return entry != queue.end() &&
         std::find(entry->second.begin(), entry->second.end(), report) != entry->second.end();
}

void remove(std::vector<LMGameCenterReportPtr>& reports, const LMGameCenterReportPtr& report) {
  // Erases each entry that points to this object, so a report scheduled twice leaves the queue
  // with one accepted answer.
  reports.erase(std::remove(reports.begin(), reports.end(), report), reports.end());
}

void logReportError(const LMGameCenterReport& report, const host::GameKit::Error& error) {
  host::SystemLog::write(report.kind == LMGameCenterReport::SCORE
                             ? "An error occured posting to the game center leaderboards"
                             : "An error occured when posting Game Center acheivement");
  host::SystemLog::write("Error: " + error.localizedDescription);
}

}  // namespace

std::shared_ptr<LMGameCenterReport> LMGameCenterReport::score(std::string category, int64_t value) {
  auto report = std::make_shared<LMGameCenterReport>();
  report->kind = SCORE;
  report->gameCenterId = std::move(category);
  report->value = value;
  return report;
}

std::shared_ptr<LMGameCenterReport> LMGameCenterReport::achievement(std::string identifier, double percent) {
  auto report = std::make_shared<LMGameCenterReport>();
  report->kind = ACHIEVEMENT;
  report->gameCenterId = std::move(identifier);
  report->percentComplete = percent;
  return report;
}

LMGameCenterPostManager::LMGameCenterPostManager(const LMGameCenterPostingGate& gate) : m_gate(gate) {
  // The saved queue is loaded before the observer is added; a reachability change coming first
  // would run a pass that writes the still empty queue over the file.
  readFromFile();
  host::NotificationCenter::defaultCenter().addObserver(
      this, host::Reachability::CHANGED_NOTIFICATION, nullptr,
      [this](const host::Notification&) { reachabilityChanged(); });
}

LMGameCenterPostManager::~LMGameCenterPostManager() {
  writeToFile();
  // The observer and the follow-up passes captured a bare this, so both are withdrawn under the
  // same owner pointer. Answers still to come from Game Center are stopped by the life token
  // instead.
  host::NotificationCenter::defaultCenter().removeObserver(this);
  host::RunLoop::main().cancelPerforms(this);
}

std::string LMGameCenterPostManager::saveFilePath() const {
  return host::Paths::documentsDirectory() + "/" + FILE_NAME;
}

bool LMGameCenterPostManager::writeToFile() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  Dictionary root;
  // Only the queue is saved. The failed marks are not, which is why a failed report is eligible
  // again in the next run.
  for (const auto& [player, reports] : m_serverDataDictionary) {
    Array records;
    for (const LMGameCenterReportPtr& report : reports) records.push_back(recordOf(*report));
    root[player] = std::move(records);
  }
  return m_file.write(saveFilePath(), Value(std::move(root)));
}

void LMGameCenterPostManager::readFromFile() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  const std::optional<Value> root = m_file.read(saveFilePath(), isQueueArchive);
  if (!root) return;
  if (const Dictionary* players = root->dictionary()) {
    m_serverDataDictionary.clear();
    for (const auto& [player, records] : *players)
      m_serverDataDictionary[player] = reportsOf(*records.array());
  } else {
    // A bare list has no player names, so its reports wait under NO_PLAYER until
    // convertNullUserDataToUseCurrentGameCenterUser assigns them.
    m_serverDataDictionary[NO_PLAYER] = reportsOf(*root->array());
  }
}

void LMGameCenterPostManager::convertNullUserDataToUseCurrentGameCenterUser(
    const std::optional<std::string>& playerID) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  const auto waiting = m_serverDataDictionary.find(NO_PLAYER);
  if (!playerID || waiting == m_serverDataDictionary.end()) return;
  // The list is moved out first because erasing the entry destroys it and invalidates the
  // iterator.
  std::vector<LMGameCenterReportPtr> reports = std::move(waiting->second);
  m_serverDataDictionary.erase(waiting);
  m_serverDataDictionary[*playerID] = std::move(reports);
  writeToFile();
}

void LMGameCenterPostManager::scheduleDataForPost(LMGameCenterReportPtr report, const std::string& player) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_serverDataDictionary[player].push_back(std::move(report));
  // The flag only decides whether scheduling starts a pass; processOutstandingData does not test
  // it. The write below is still needed, since a pass writes nothing when it is not started or
  // posting is held.
  if (m_isPosting) processOutstandingData();
  writeToFile();
}

void LMGameCenterPostManager::clearPostQueueWithGameCenterId(const std::string& gameCenterId,
                                                             const std::string& player) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  const auto entry = m_serverDataDictionary.find(player);
  if (entry == m_serverDataDictionary.end()) return;
  std::vector<LMGameCenterReportPtr>& reports = entry->second;
  // A report already in flight is dropped from the queue too, but stays in the in-flight map until
  // its answer arrives, when postItemSucceeded finds nothing left to remove.
  reports.erase(std::remove_if(reports.begin(), reports.end(),
                               [&](const LMGameCenterReportPtr& report) {
                                 return report->gameCenterId == gameCenterId;
                               }),
                reports.end());
}

void LMGameCenterPostManager::startPosting() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_isPosting = true;
  processOutstandingData();
}

void LMGameCenterPostManager::stopPosting() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_isPosting = false;
}

bool LMGameCenterPostManager::isPosting() const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_isPosting;
}

void LMGameCenterPostManager::clearData() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // Locks the mutex a second time on this thread, which works only because it is recursive.
  stopPosting();
  m_serverDataDictionary.clear();
}

void LMGameCenterPostManager::retryAllPosts() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // Written here as well as in the pass, because the pass returns before its own write while
  // posting is held.
  writeToFile();
  // Clearing the marks is enough to make the reports eligible again, since they never left the
  // queue.
  m_requestsFailed.clear();
  processOutstandingData();
}

void LMGameCenterPostManager::reachabilityChanged() {
  processOutstandingData();
}

void LMGameCenterPostManager::processOutstandingData() {
  if (m_gate.isPostingHeld()) return;
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // Saving comes before the reachability and sign-in checks, so the queue reaches the file even
  // when nothing can be sent.
  writeToFile();
  if (m_serverDataDictionary.empty() || !m_gate.isServiceReachable()) return;
  const std::optional<std::string> player = m_gate.signedInPlayerID();
  if (!player) return;
  const auto entry = m_serverDataDictionary.find(*player);
  if (entry == m_serverDataDictionary.end()) return;
  int budget = PASS_BUDGET;
  const std::vector<LMGameCenterReportPtr> reports = entry->second;  // a synchronous answer may change it
  for (const LMGameCenterReportPtr& report : reports) {
    if (budget == 0) break;
    // Skipped reports cost no budget. With A in flight, B failed and C, D, E waiting, the pass
    // sends C and D, and E is left for a later one.
    if (isItemBeingPosted(report, *player) || hasItemBeenPostedAndFailed(report, *player)) continue;
    --budget;
    doGameCenterPost(report, *player);
  }
}

bool LMGameCenterPostManager::isItemBeingPosted(const LMGameCenterReportPtr& report,
                                                const std::string& player) const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return contains(m_requestsBeingProcessed, player, report);
}

bool LMGameCenterPostManager::hasItemBeenPostedAndFailed(const LMGameCenterReportPtr& report,
                                                         const std::string& player) const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return contains(m_requestsFailed, player, report);
}

LMGameCenterPostManager::Queue LMGameCenterPostManager::queue() const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // The lists are copied, but the pointers still lead to the queue's own report objects.
  return m_serverDataDictionary;
}

void LMGameCenterPostManager::doGameCenterPost(const LMGameCenterReportPtr& report,
                                               const std::string& player) {
  // The caller must hold the lock. The report is marked before the call because an answer may come
  // synchronously; marked afterwards, it would stay in flight for good and be skipped by later
  // passes.
  m_requestsBeingProcessed[player].push_back(report);
  const host::LifeToken::Watch watch = m_lifeToken.watch();
  // The report and player are captured by value, as the answer may arrive after the pass and its
  // locals are gone. The watch is tested before this is touched.
  auto answered = [this, watch, report, player](const std::optional<host::GameKit::Error>& error) {
    if (!watch.alive()) return;
    if (error) logReportError(*report, *error);
    postItemFinished(report, player, !error);
  };
  if (report->kind == LMGameCenterReport::SCORE)
    host::GameKit::shared().reportScore(report->gameCenterId, report->value, answered);
  else
    host::GameKit::shared().reportAchievement(report->gameCenterId, report->percentComplete, answered);
}

void LMGameCenterPostManager::postItemFinished(const LMGameCenterReportPtr& report, const std::string& player,
                                               bool success) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (success) {
    postItemSucceeded(report, player);
    // The next two go out on a later turn, so the queue drains two at a time.
    host::RunLoop::main().perform([this] { processOutstandingData(); }, this);
  } else {
    // A failure asks for no further pass, so the remaining reports wait for the next trigger, such
    // as a reachability change or a newly scheduled report.
    m_requestsFailed[player].push_back(report);
  }
  remove(m_requestsBeingProcessed[player], report);
}

void LMGameCenterPostManager::postItemSucceeded(const LMGameCenterReportPtr& report,
                                                const std::string& player) {
  // The player's entry may have gone while the report was in flight, for example through
  // clearData, so it is looked up again.
  const auto entry = m_serverDataDictionary.find(player);
  if (entry != m_serverDataDictionary.end()) {
    remove(entry->second, report);
    // Dropping the emptied list lets a pass stop early at its check for an empty queue.
    if (entry->second.empty()) m_serverDataDictionary.erase(entry);
  }
  writeToFile();
}
