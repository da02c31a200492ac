// The game service as the scripts see it: their functions, the table gameCenter that the
// service's results fill, and the scripts' callbacks.

#include <GameCenterBinding.h>

#include <GameCenter.h>
#include <GameFiles.h>
#include <GameHost.h>
#include <GameLumen.h>

#include <lang/Debug.h>
#include <lang/Integer.h>
#include <lua/LuaException.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>

#include <cmath>

namespace {

// The scripts' global that says whether the player is signed in. Reports to the service are held
// back while it is not true.
const char* const ENABLED = "gameCenterEnabled";
// Which achievements the social-network client was told of, kept in the player's file.
const char* const LUMEN_ACHIEVEMENTS = "lumenAchStatus";
const char* const LUMEN_ACHIEVEMENTS_FILE = "lumenachstatus.lua";

// A missing key or a value of another type counts as false; the type is tested before the value is
// read.
bool isTrue(const lua::LuaTable& table, const char* key) {
  return table.isBoolean(key) && table.getBoolean(key);
}

// Whether the service's list of boards or achievements has not arrived since the sign-in (on its
// way, or the service could not be reached): an entry it lacks may be the service's all the same,
// so a report for it goes to the service, which keeps what it cannot send yet.
bool awaitsService(const lua::LuaTable& list) {
  // The mark is set when a list is requested and cleared when it has arrived. A failed load leaves
  // it set.
  return isTrue(list, "loading");
}

}  // namespace

// The service pointer stays null until a sign-in hands it over in prepareGameCenter, so the
// functions that scripts can call test it first.
GameCenterBinding::GameCenterBinding(const Scripts& scripts, GameHost& host, GameFiles& files)
    : m_scripts(scripts), m_host(host), m_files(files), m_gameCenter(nullptr) {}

ScriptFunctionList GameCenterBinding::scriptFunctions() {
  return {{"postHighscore", this, &GameCenterBinding::postHighscore},
          {"unlockAchievement", this, &GameCenterBinding::unlockAchievement},
          {"initGameCenter", this, &GameCenterBinding::initGameCenter},
          {"getLeaderboardScoresForRange", this, &GameCenterBinding::getLeaderboardScoresForRange},
          {"showLeaderboards", this, &GameCenterBinding::showLeaderboards},
          {"showAchievements", this, &GameCenterBinding::showAchievements}};
}

void GameCenterBinding::initGameCenter() {
  // Asks the host, not m_gameCenter: that pointer is set only after a sign-in, and this call is
  // what starts one.
  if (GameCenter* service = m_host.getGameCenter()) service->init();
}

void GameCenterBinding::showAchievements() {
  lang::Debug::printf("GameLua showAchievements \n");
  if (m_gameCenter) m_gameCenter->showAchievement();
}

void GameCenterBinding::showLeaderboards() {
  lang::Debug::printf("GameLua showLeaderboards \n");
  if (m_gameCenter) m_gameCenter->showLeaderboards();
}

void GameCenterBinding::getLeaderboardScoresForRange(const lang::String& category, float start,
                                                     float length) {
  lua::LuaTable leaderboards = m_scripts.getTable("gameCenter").getTable("leaderboards");
  // A category the service did not list is not requested. The mark set below belongs to the
  // category's own entry, apart from the one on the whole list, and setLeaderboardScores clears
  // it.
  if (!leaderboards.isTable(category)) return;
  leaderboards.getTable(category).setBoolean("loading", true);
  // Truncated toward zero; numbers beyond the integers (or none at all) are held at their limits.
  if (m_gameCenter)
    m_gameCenter->getLeaderboardScoresForRange(category, lang::Integer::saturate(start),
                                               lang::Integer::saturate(length));
}

// At most one score per category reaches the service between two loads of the categories; before
// they arrived, every score does.
void GameCenterBinding::postHighscore(const lang::String& category, float score, bool skipGameCenter) {
  lang::Debug::printf("Posting highscore...\n");
  // Stops infinities and NaN before either service sees them.
  if (!std::isfinite(score)) {
    lang::Debug::printf("Not posting score %f to leaderboard %s: not a number.\n", double(score),
                        category.c_str());
    return;
  }
  // The social-network client gets each finite score, ahead of the tests below: skipGameCenter, a
  // signed-out player or an already posted category hold back the Game Center report alone.
  GameLumen::postHighscore(category, double(score));
  if (skipGameCenter || !isTrue(m_scripts, ENABLED) || !m_scripts.isTable("gameCenter")) return;
  const lua::LuaTable gameCenter = m_scripts.getTable("gameCenter");
  if (!gameCenter.isTable("leaderboards")) return;
  const lua::LuaTable leaderboards = gameCenter.getTable("leaderboards");
  if (!leaderboards.isTable(category)) {
    // No entry while the list is still awaited: the score goes out unchecked. Once the list has
    // arrived, a missing entry means the category is unknown and the score is dropped.
    if (awaitsService(leaderboards) && m_gameCenter) m_gameCenter->postHighscore(category, double(score));
    return;
  }
  const lua::LuaTable entry = leaderboards.getTable(category);
  // An entry without the mark is treated as posted. The mark turns true in highScoresPosted, after
  // the service has accepted a score, so a second score sent before that answer still passes.
  if (entry.isBoolean("posted") && !entry.getBoolean("posted")) {
    if (m_gameCenter) m_gameCenter->postHighscore(category, double(score));
  } else {
    lang::Debug::printf("Not posting score %f to leaderboard %s because it has been already posted. \n",
                        double(score), category.c_str());
  }
}

void GameCenterBinding::unlockAchievement(const lang::String& identifier, const lang::String& description) {
  lang::Debug::printf("Unlocking lumen achievement %s %s\n", identifier.c_str(), description.c_str());
  // Comes before the Game Center tests, so the client is told even when the player is signed out.
  tellLumenOfAchievement(identifier, description);
  if (!isTrue(m_scripts, ENABLED) || !m_scripts.isTable("gameCenter")) return;
  const lua::LuaTable gameCenter = m_scripts.getTable("gameCenter");
  if (!gameCenter.isTable("achievements")) return;
  const lua::LuaTable achievements = gameCenter.getTable("achievements");
  if (!achievements.isTable(identifier)) {
    if (awaitsService(achievements) && m_gameCenter) m_gameCenter->unlockAchievement(identifier, 100.0f);
    return;
  }
  const lua::LuaTable entry = achievements.getTable(identifier);
  // Entries start as not completed when the descriptions arrive, before the player's progress
  // does. An unlock in between is therefore reported even if the service already has it.
  if (entry.isBoolean("completed") && !entry.getBoolean("completed")) {
    if (m_gameCenter) m_gameCenter->unlockAchievement(identifier, 100.0f);
  } else {
    lang::Debug::printf("Achievement %s already completed on Game Center. \n", identifier.c_str());
  }
}

// Once per identifier over the life of the player's file, counted once the client took it; while
// Game Center is on, the client shows no popup of its own.
void GameCenterBinding::tellLumenOfAchievement(const lang::String& identifier,
                                               const lang::String& description) {
  // Without a table from an earlier run an empty one is made, so that the lookups below and the
  // save have something to work on.
  if (!m_scripts.isTable(LUMEN_ACHIEVEMENTS)) {
    m_scripts.setTable(LUMEN_ACHIEVEMENTS, lua::LuaTable(m_scripts.luaState()));
    lang::Debug::printf("LumenAchStatus -table created\n");
  }
  lua::LuaTable told = m_scripts.getTable(LUMEN_ACHIEVEMENTS);
  // The prefix makes each key begin with a letter, whatever the identifier begins with: 12 is kept
  // as a_12.
  const lang::String key = lang::String("a_") + identifier;
  if (told.isBoolean(key) && told.getBoolean(key)) {
    lang::Debug::printf("  achievement already unlocked\n");
    return;
  }
  // A refusal returns before the key is set, so the next unlock of the same achievement tries the
  // client again.
  if (!GameLumen::unlockAchievement(identifier, description, isTrue(m_scripts, ENABLED))) return;
  // Set before saving, because the save writes the table by its global name and must find the new
  // key in it.
  told.setBoolean(key, true);
  saveLumenAchievements();
  lang::Debug::printf("  achievement unlocked first time\n");
}

// Identifiers with dots (the usual reverse-domain ones) make keys that the file's table text
// cannot hold at its top level: the record then lasts for this run only, and the scripts go on.
void GameCenterBinding::saveLumenAchievements() {
  // Only script errors are absorbed here; an exception of another kind goes on to the caller. The
  // key set in the table stays either way.
  try {
    m_files.saveLuaFile(LUMEN_ACHIEVEMENTS_FILE, LUMEN_ACHIEVEMENTS, true);
  } catch (const lua::LuaException& e) {
    lang::Debug::printf("Unable to save %s: %s\n", LUMEN_ACHIEVEMENTS_FILE, e.getMessage().format().c_str());
  }
}

void GameCenterBinding::prepareGameCenter(GameCenter* service, const lang::String& playerID,
                                          const lang::String& alias) {
  // The order matters. The two loads near the end use the service pointer without a test and look
  // up the gameCenter table through the scripts, so both must be in place first. The scripts'
  // callback comes last and finds the tables ready.
  m_gameCenter = service;
  m_scripts.setBoolean(ENABLED, true);
  lua::LuaTable gameCenter(m_scripts.luaState());
  gameCenter.setTable("achievements", lua::LuaTable(m_scripts.luaState()));
  gameCenter.setTable("leaderboards", lua::LuaTable(m_scripts.luaState()));
  gameCenter.setString("localPlayerID", playerID);
  gameCenter.setString("localPlayerAlias", alias);
  // Replaces the table of an earlier sign-in, so the posted and completed marks of one player do
  // not carry over to the next.
  m_scripts.setTable("gameCenter", gameCenter);
  getLeaderboardCategories();
  getAchievements();
  m_scripts.call("enableGameCenter");
}

void GameCenterBinding::gameCenterEnded(GameCenter* service) {
  // Clears the pointer only for the service it refers to: one that ends without having been handed
  // over, or after another took its place, changes nothing.
  if (m_gameCenter == service) m_gameCenter = nullptr;
}

void GameCenterBinding::removeGameCenter() {
  // The flag changes before the callback, so the scripts already see the service as off. The
  // service pointer is kept, as the object still exists; its own authentication test turns
  // requests away until the next sign-in.
  m_scripts.setBoolean(ENABLED, false);
  m_scripts.setNumber("localPlayerID", 0);
  m_scripts.call("disableGameCenter");
}

void GameCenterBinding::removeSupport() {
  m_scripts.setBoolean(ENABLED, false);
  // Goes further than removeGameCenter by taking back the support flag that GameApp publishes at
  // start-up.
  m_scripts.setBoolean("gameCenterSupported", false);
  m_scripts.setNumber("localPlayerID", 0);
  m_scripts.call("disableGameCenter");
}

void GameCenterBinding::hideLoadingInitGameCenter() {
  m_scripts.call("hideLoadingInitGameCenter");
}

void GameCenterBinding::showAchievementPopUp(const lang::String& identifier) {
  lua::LuaTable achievements = m_scripts.getTable("gameCenter").getTable("achievements");
  // The callback takes no argument, so the identifier is left in the achievements table before the
  // call.
  achievements.setString("showPopUpID", identifier);
  // Marks the entry so that unlockAchievement does not report it again. There is no entry when the
  // report went out before the list arrived; the pop-up is shown all the same.
  if (achievements.isTable(identifier)) achievements.getTable(identifier).setBoolean("completed", true);
  m_scripts.call("showAchievementPopUp");
}

void GameCenterBinding::stopMainMenuAnimation(const lang::String& which) {
  // Other names are ignored without a call. The two accepted ones must match the words
  // GameCenter::openView passes.
  if (which == "leaderboard") {
    m_scripts.call("hideLoadingLeaderboards");
  } else if (which == "achievement") {
    m_scripts.call("hideLoadingAchievements");
  }
}

void GameCenterBinding::getAchievements() {
  // Marked before the request, because an answer on the main thread can run inside the call;
  // marking afterwards could overwrite the cleared flag. It stays set through both steps,
  // descriptions and then progress, until setAchievements ends the loading.
  m_scripts.getTable("gameCenter").getTable("achievements").setBoolean("loading", true);
  m_gameCenter->loadAchievementMetaData();
}

void GameCenterBinding::getLeaderboardCategories() {
  // Set before the request for the same reason as in getAchievements; setLeaderboardCategories
  // clears it.
  m_scripts.getTable("gameCenter").getTable("leaderboards").setBoolean("loading", true);
  m_gameCenter->loadLeaderboardCategories();
}

// The icon comes from the first entry of the global achievements list with the same id.
void GameCenterBinding::setAchievementMetaData(lang::Array<GameCenterListener::AchievementData> records) {
  lua::LuaTable achievements = m_scripts.getTable("gameCenter").getTable("achievements");
  for (const GameCenterListener::AchievementData& record : records) {
    // This global list is a different table from gameCenter.achievements, which is being filled;
    // it is read for the icons only.
    const lua::LuaTable list = m_scripts.getTable("achievements");
    lua::LuaTable entry(m_scripts.luaState());
    entry.setString("title", record.title);
    entry.setString("achievedText", record.description);
    entry.setBoolean("completed", false);
    const lang::String icon = iconOf(list, record.identifier);
    // Without a match the key is left out, so the scripts see no icon instead of an empty name.
    if (icon.length() > 0) entry.setString("icon", icon);
    achievements.setTable(record.identifier, entry);
  }
  // Requested only now, because setAchievements skips identifiers that have no entry yet.
  m_gameCenter->loadAchievements();
}

lang::String GameCenterBinding::iconOf(const lua::LuaTable& list, const lang::String& identifier) {
  lua::LuaState* state = m_scripts.luaState();
  // Puts the Lua stack back on both ways out, including the return from the middle of the walk,
  // where the table, a key and a value are still on it.
  lua::LuaStackRestore guard(state);
  lua::LuaState::pushTable(state->interpreter(), &list);
  state->pushNil();
  while (state->next(-2)) {
    // The key's type is tested before toString, which would turn a number key into a string in
    // place and confuse next. Entries with number keys are passed over.
    if (state->type(-2) == lua::LuaState::TYPE_STRING && state->type(-1) == lua::LuaState::TYPE_TABLE) {
      const lua::LuaTable candidate = list.getTable(lang::String(state->toString(-2)));
      // An entry with the right id but no icon does not end the search. Lua walks a table in no
      // fixed order, so with two matching icons either may be found.
      if (candidate.isString("id") && candidate.getString("id") == identifier && candidate.isString("icon"))
        return candidate.getString("icon");
    }
    // Takes off the value and leaves the key, from which next finds the following entry.
    state->pop(1);
  }
  return "";
}

void GameCenterBinding::setAchievements(lang::Array<GameCenterListener::AchievementData> records) {
  lua::LuaTable achievements = m_scripts.getTable("gameCenter").getTable("achievements");
  for (const GameCenterListener::AchievementData& record : records) {
    // Progress for an achievement without a description is dropped. An entry that no record
    // mentions keeps the not-completed state it was made with.
    if (!achievements.isTable(record.identifier)) continue;
    lua::LuaTable entry = achievements.getTable(record.identifier);
    entry.setBoolean("completed", record.completed);
    entry.setBoolean("hidden", record.hidden);
    entry.setNumber("percentComplete", record.percentComplete);
  }
  // Cleared after the merge; from here on unlockAchievement drops identifiers that have no entry.
  achievements.setBoolean("loading", false);
}

void GameCenterBinding::setLeaderboardCategories(
    lang::Hashtable<lang::String, lang::String, lang::Hash<lang::String> >& categories) {
  lua::LuaTable leaderboards = m_scripts.getTable("gameCenter").getTable("leaderboards");
  leaderboards.setBoolean("loading", false);
  for (const auto& category : categories) {
    lua::LuaTable entry(m_scripts.luaState());
    entry.setString("title", category.value);
    // Loading the categories makes fresh entries, which opens each category for posting again.
    entry.setBoolean("posted", false);
    // The entry has to be in the table before its scores are requested, since the request returns
    // at once for a category it cannot find. Start 1 and length 1 ask for the top score alone.
    leaderboards.setTable(category.key, entry);
    getLeaderboardScoresForRange(category.key, 1, 1);
  }
  // Called after the loop, so scores the scripts post from it find an entry for each listed
  // category.
  if (m_scripts.isTable("levelOrder_allLevels")) m_scripts.call("postTotalHighScores");
}

void GameCenterBinding::setLeaderboardScores(lang::Array<GameCenterListener::ScoreData> scores,
                                             const lang::String& category, int range, int localRank,
                                             int localScore) {
  lua::LuaTable leaderboards = m_scripts.getTable("gameCenter").getTable("leaderboards");
  // The answer may arrive after the tables were replaced by a new sign-in; a category with no
  // entry then is skipped.
  if (!leaderboards.isTable(category)) return;
  lua::LuaTable entry = leaderboards.getTable(category);
  entry.setNumber("range", float(range));
  entry.setNumber("localRank", float(localRank));
  // Numbers reach the scripts as floats, exact for whole numbers up to 16777216: a score of
  // 16777217 arrives as 16777216.
  entry.setNumber("localScore", float(localScore));
  entry.setBoolean("loading", false);
  for (const GameCenterListener::ScoreData& score : scores) {
    lua::LuaTable record(m_scripts.luaState());
    record.setString("playerID", score.playerID);
    record.setString("alias", score.alias);
    record.setNumber("rank", float(score.rank));
    record.setNumber("score", float(score.score));
    record.setString("formattedValue", score.formattedValue);
    record.setString("category", score.category);
    // Records are keyed by rank beside the named fields. Ranks outside the new range keep their
    // earlier records: loading ranks 1 to 10 and then rank 1 replaces the first record only.
    entry.setTable(score.rank, record);
  }
  leaderboards.setTable(category, entry);
  // The flag lives in the gameCenter table, so a new sign-in drops it and the callback waits until
  // it is set again.
  if (isTrue(m_scripts.getTable("gameCenter"), "safeToRefresh")) m_scripts.call("setIndicatorPositions");
}

// A score reached the service: the category's top score is loaded again when the edition's
// leaderboard list names it.
void GameCenterBinding::highScoresPosted(const lang::String& category) {
  lua::LuaTable leaderboards = m_scripts.getTable("gameCenter").getTable("leaderboards");
  // A score reported while the list was still loading may have no entry yet, so nothing is marked.
  if (!leaderboards.isTable(category)) return;
  leaderboards.getTable(category).setBoolean("posted", true);
  if (!m_scripts.isTable("leaderboards")) return;
  const lua::LuaTable list = m_scripts.getTable("leaderboards");
  lua::LuaState* state = m_scripts.luaState();
  bool listed = false;
  {
    // The block ends the guard, and with it the walk's use of the stack, before the next request
    // is made.
    lua::LuaStackRestore guard(state);
    lua::LuaState::pushTable(state->interpreter(), &list);
    state->pushNil();
    while (!listed && state->next(-2)) {
      // Only string values under string keys count, so toString converts nothing in place and the
      // key stays fit for next. The found flag is tested first in the loop, which ends the walk at
      // the first match.
      listed = state->type(-2) == lua::LuaState::TYPE_STRING &&
               state->type(-1) == lua::LuaState::TYPE_STRING && lang::String(state->toString(-1)) == category;
      state->pop(1);
    }
  }
  if (listed) getLeaderboardScoresForRange(category, 1, 1);
}
