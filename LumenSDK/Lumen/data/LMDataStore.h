#ifndef LMDATASTORE_H
#define LMDATASTORE_H

#include "LMArchiveFile.h"

#include <host/Value.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

// The client's small persistent values: one dictionary from fixed keys (below) to property-list
// values, kept in memory by one shared store and saved whole as a keyed archive to "DataStore" in
// the Documents folder. Every read and change of the dictionary, and every write of the file, runs
// under the store's one recursive lock: the post manager writes from its background thread.
class LMDataStore {
 public:
  // Keys, with the kind of value each holds.
  static constexpr const char* CURRENT_USAGE_DATA = "currentusagedata";        // array of usage records
  static constexpr const char* READY_USAGE_DATA = "readyusagedata";            // array of usage records
  static constexpr const char* UI_REPLACEMENT = "uireplacement";               // dictionary token -> text
  static constexpr const char* IMAGE_ACTIVATE = "imageactivate";               // array of token strings
  static constexpr const char* UDID = "udid";                                  // string
  static constexpr const char* FIRST_RUN = "firstrun";                         // "YES"
  static constexpr const char* CURRENT_SESSION_MINS = "currentsessionmins";    // integer
  static constexpr const char* LAST_SESSION_INTERVAL = "lastsessioninterval";  // real, seconds since 1970
  static constexpr const char* CHALLENGE_ID = "challengeid";                   // string
  static constexpr const char* CHALLENGE_CONFIG = "challengeconfig";           // string
  static constexpr const char* HAVE_SEEN_GLOBAL_NEWS = "PostManager_haveSeenGlobalNews";  // boolean
  static constexpr const char* ACHIEVEMENT_BUFFER = "LMAchievementBuffer";  // dictionary id -> number
  static constexpr const char* ACHIEVEMENT_BUFFER_POPUPS = "LMAchievementBufferPopups";  // id -> boolean
  static constexpr const char* OFFERS_BUFFER = "LMOffersBuffer";            // dictionary id -> boolean
  static constexpr const char* LEADERBOARD_BUFFER = "LMLeaderboardBuffer";  // dictionary id -> date
  static constexpr const char* GC_SYNC = "gcsync";                          // real, seconds since 2001
  static constexpr const char* POSTED_HISTORIC_LEADERBOARD_DATA = "postedhistoricleaderboarddata";  // "YES"
  static constexpr const char* POSTED_HISTORIC_ACHIEVEMENT_DATA = "postedhistoricachievementdata";  // "YES"
  static constexpr const char* FB_PERMISSION = "fbpermission";                          // "YES" or "NO"
  static constexpr const char* LOGIN_HANDLER_TOS_ACCEPTED = "loginHandlerTosAccepted";  // boolean
  static constexpr const char* LOGIN_HANDLER_UI_ACTIVATED = "loginHandlerUiActivated";  // boolean
  static constexpr const char* LOGIN_HANDLER_UI_ACTIVATED_TIMER =
      "loginHandlerUiActivatedTimer";  // real, since 2001

  // Usage records: 7 slots, null unless set.
  static constexpr int USAGE_RECORD_SLOTS = 7;
  static constexpr int USAGE_TIME_SLOT = 0;   // seconds since 1970, whole
  static constexpr int USAGE_EVENT_SLOT = 1;  // "UI_START" or "TAB_ACT"
  static constexpr int USAGE_WHAT_SLOT = 6;   // the usage type or the tab's identifier

  // The running client's store, made on first use (from any thread) with what the file holds.
  static LMDataStore* sharedInstance();
  // Writes the file and lets the client's store go; the next sharedInstance reads the file anew.
  static void releaseSharedInstance();

  // Reads the file; an empty dictionary when there is none or it does not read.
  LMDataStore();
  ~LMDataStore();
  LMDataStore(const LMDataStore&) = delete;
  LMDataStore& operator=(const LMDataStore&) = delete;

  // The dictionary, for callers that keep values under their own keys: change runs under the
  // store's lock with the dictionary; call writeToFile afterwards to keep the change.
  template <typename Change>
  auto withDictionary(Change&& change) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    ++sm_udidChanges;  // the change may touch any key
    return change(m_dictionary);
  }
  // A copy of the value under key; null when absent.
  host::Value valueForKey(const std::string& key) const;
  void setValue(const std::string& key, host::Value value);
  void removeValueForKey(const std::string& key);
  host::Dictionary dictionary() const;
  void set_dictionary(host::Dictionary dictionary);

  std::string saveFilePath() const;
  // Takes what the file holds, when it reads (a file that holds no dictionary is set aside).
  void readFromFile();
  // Replaces the file with the dictionary; false (the file untouched) when that failed, or when
  // the last read of the file failed (see LMArchiveFile).
  bool writeToFile();

  // The usage log of this run: records of the screens and tabs the player opened.
  static host::Array nullUsageArray();
  // Stamps record's time slot with now and appends it to the log; writes the file at once, or on
  // the main loop's next turn. A record without slots is not logged.
  void logUsageData(host::Array& record, bool immediately);
  void logUsageDataForUiActivatedWithType(const std::string& type);
  void logUsageDataForTabActivated(const std::string& tabId);
  // Hands this run's log over to the analytic post: it becomes the ready log.
  void moveUsageDataToReadyToGo();
  // The ready log; null when there is none.
  host::Value readyToGoUsageData() const;

  // Replacement texts for tokens of skin descriptions.
  void setTextForToken(const std::string& text, const std::string& token);
  std::optional<std::string> textForToken(const std::string& token) const;
  // Neither writes the file.
  void removeTextForToken(const std::string& token);
  void resetAllTokens();

  // The image tokens activated now; no list removes the key.
  void setImageActivationList(std::optional<host::Array> tokens);
  bool isImageActivationSetForToken(const std::string& token) const;

  // The device identifier to send instead of the device's own; none removes it.
  std::optional<std::string> spoofUdid() const;
  void setSpoofUdid(std::optional<std::string> udid);
  // Grows whenever the override may have changed, in any store (a store made or let go counts): a
  // caller that keeps what spoofUdid said asks again only then.
  static uint64_t udidChanges() { return sm_udidChanges.load(); }

 private:
  mutable std::recursive_mutex m_mutex;
  host::Dictionary m_dictionary;
  LMArchiveFile m_file{"data store"};
  static inline std::atomic<uint64_t> sm_udidChanges{0};

  void logUsageEvent(const char* event, const std::string& what);
  void setOrRemove(const std::string& key, std::optional<host::Value> value);
};

#endif
