#ifndef LUMENLEADERBOARDS_H
#define LUMENLEADERBOARDS_H

#include "LMReaderSupport.h"

#include <host/NotificationCenter.h>
#include <host/Value.h>

#include <optional>
#include <string>

// Told of the lists that arrive for a leaderboard, once per list in an answer.
class LumenLeaderboardDelegate {
 public:
  virtual ~LumenLeaderboardDelegate() = default;
  // category: LumenLeaderboards::CATEGORY_*; the player's own entry comes as a one-entry list.
  virtual void lumenLeaderboardUpdated(const std::string& leaderboardId, int leaderboardType,
                                       const host::Array& leaderboardData, int category) {
    (void)leaderboardId, (void)leaderboardType, (void)leaderboardData, (void)category;
  }
};

// Reads the service's leaderboard lists for a leaderboard id (the service's "gameConfigID") and a
// time or region scope, through the fetch manager. A getter answers what the fetch manager holds
// and starts a download when it holds nothing (or when forced and the last update of the id is
// older than REFRESH_SECONDS); the delegate hears what arrives. Failed downloads are dropped: the
// host asks again. Main thread, apart from sharedInstance.
//
// An entry is a dictionary: "lumenplayerid", "username", "position" (a string), "percentile" (a
// string) and "score" (for time-based leaderboards the time); the entry accessors read it.
class LumenLeaderboards {
 public:
  // Bits of categoriesToGet, and the category of each list.
  enum Category { CATEGORY_TOP20 = 1, CATEGORY_FRIENDS = 2, CATEGORY_RANDOM = 4, CATEGORY_CURRENT_USER = 8 };
  // Types 0 "global" to 10 "lasthour", see stringForLeaderboardType.
  static constexpr int TYPE_COUNT = 11;
  // A forced getter downloads again only this long after the id's last update.
  static constexpr double REFRESH_SECONDS = 1800;

  static LumenLeaderboards& sharedInstance();
  static void releaseSharedInstance();

  ~LumenLeaderboards();
  LumenLeaderboards(const LumenLeaderboards&) = delete;
  LumenLeaderboards& operator=(const LumenLeaderboards&) = delete;

  // "global", "national", "local", "thismonth", "lastmonth", "thisweek", "lastweek", "today",
  // "yesterday", "thishour", "lasthour" for 0 to 10; none for any other number.
  static std::optional<std::string> stringForLeaderboardType(int type);
  // The type of exactly that string; -1 for any other.
  static int leaderboardTypeFromString(const std::string& text);

  // The signed URL asking for the lists of categoriesToGet.
  std::string urlForLeaderboardID(const std::string& leaderboardId, int leaderboardType) const;
  // The main data dictionary the fetch manager holds for the URL; nothing is fetched.
  std::optional<host::Dictionary> dataForLeaderboardID(const std::string& leaderboardId,
                                                       int leaderboardType) const;
  // The same; when nothing is held, a download starts first.
  std::optional<host::Dictionary> dataForLeaderboardID(const std::string& leaderboardId, int leaderboardType,
                                                       bool force);
  void downloadLeaderboardDataForID(const std::string& leaderboardId, int leaderboardType = 0,
                                    bool force = false);

  // The held list of one category, asked for alone; without it, or when forced, a download starts
  // (see downloadLeaderboardDataForID) and the delegate hears its result.
  std::optional<host::Array> top20EntriesForLeaderboardID(const std::string& leaderboardId,
                                                          int leaderboardType = 0, bool force = false);
  std::optional<host::Array> top20FriendsForLeaderboardID(const std::string& leaderboardId,
                                                          int leaderboardType = 0, bool force = false);
  std::optional<host::Array> random20ForLeaderboardID(const std::string& leaderboardId,
                                                      int leaderboardType = 0, bool force = false);
  std::optional<host::Dictionary> currentUserEntryForLeaderboardID(const std::string& leaderboardId,
                                                                   int leaderboardType = 0,
                                                                   bool force = false);

  // Entry accessors; a null entry answers none, -1 or 0.
  static std::optional<std::string> userIdForLeaderboardEntry(const host::Dictionary* entry);
  static std::optional<std::string> usernameForLeaderboardEntry(const host::Dictionary* entry);
  // The integer a string "position" starts with; -1 when it is no string.
  static int positionForLeaderboardEntry(const host::Dictionary* entry);
  // "percentile" when it is a string.
  static std::optional<std::string> percentileRankForLeaderboardEntry(const host::Dictionary* entry);
  // "score" as a number (a string read as the number it starts with); 0 when absent.
  static double scoreForLeaderboardEntry(const host::Dictionary* entry);
  static double timeForLeaderboardEntry(const host::Dictionary* entry) {
    return scoreForLeaderboardEntry(entry);
  }

  int categoriesToGet() const { return m_categoriesToGet; }
  void setCategoriesToGet(int categories) { m_categoriesToGet = categories; }
  LumenLeaderboardDelegate* delegate() const { return m_delegate; }
  // Not owned.
  void setDelegate(LumenLeaderboardDelegate* delegate) { m_delegate = delegate; }

  // A completion notice of the fetch manager for a leaderboard URL.
  void fetchUpdateNotification(const host::Notification& notice);

 private:
  friend class LumenClient;
  explicit LumenLeaderboards(LMReaderParts parts) : m_parts(parts) {}

  // The held value of key in the answer asking for category alone.
  host::Value listForLeaderboardID(const std::string& leaderboardId, int leaderboardType, bool force,
                                   int category, const char* key);
  // Whether a forced download is due: the id's last update is older than REFRESH_SECONDS.
  bool isDueForRefresh(const std::string& leaderboardId) const;

  const LMReaderParts m_parts;
  int m_categoriesToGet = 0;
  LumenLeaderboardDelegate* m_delegate = nullptr;
};

#endif
