// Every file the program keeps in the user data folder, while the system fails its first reads of
// one of them (too many open files, an I/O error) and then lets them through, or fails every one:
// the game runs as the program runs it and each file's writer goes (FRIENDS opens the client's
// screens, which load its Twitter state and save it as the client ends; a launch is counted; a
// level is won and its reports are kept offline; the reminder is set as the game leaves), and
// afterwards every value each file held is still there, or changed only as the run changes it
// where the file reads. A file whose read failed is said once in the run.
//
// The files come from a first clean run of the game in the same process, which sets known values
// through the program's own writers; each later run starts from a copy of them.

#include "GameOnTheShell.h"

#include "FailingReads.h"

#include <Cipher.h>
#include <GameSettings.h>
#include <LMFetchManager.h>
#include <LMLoginHandler.h>
#include <LMSessionTwitter.h>
#include <Ratewell.h>

#include <host/CredentialStore.h>
#include <host/LocalNotifications.h>
#include <host/TouchRecording.h>
#include <host/UserDefaults.h>

#include <lauxlib.h>
#include <lua.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using gametest::GameLumenOnTheShellTest;
using nlohmann::json;
// A file's stored values by their keys, nested keys joined by "/".
using Values = std::map<std::string, std::string>;

// The Twitter sign-in's token (its name in the credential store and the user defaults) and secret,
// and the launches the rating prompt counted.
const char* const OAUTH_TOKEN = "oauth_token";
const char* const TOKEN = "TOKEN-A";
const char* const TOKEN_SECRET = "SECRET-B";
const long long LAUNCHES = 7;

// --- Stored values, as each file keeps them ------------------------------------------------------

// The file's bytes; none when there is no file.
std::optional<std::string> bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A list's item by its "id" where it has one (a queue's reports; a second one of the same id as
// "ID#2"), else by its place.
std::string nameOf(const json& list, size_t index) {
  const json& item = list.at(index);
  if (!item.is_object() || !item.contains("id")) return std::to_string(index);
  const auto sameId = [&](const json& other) {
    return other.is_object() && other.value("id", json()) == item["id"];
  };
  const auto before = std::count_if(list.begin(), list.begin() + std::ptrdiff_t(index), sameId);
  return item["id"].get<std::string>() + (before ? "#" + std::to_string(before + 1) : "");
}

void flatten(const json& value, const std::string& key, Values& values) {
  if (!value.is_structured()) {
    values[key] = value.dump();
    return;
  }
  size_t index = 0;
  for (auto item = value.begin(); item != value.end(); ++item, ++index) {
    const std::string name = value.is_object() ? item.key() : nameOf(value, index);
    flatten(*item, key.empty() ? name : key + "/" + name, values);
  }
}

Values flattened(const json& document) {
  Values values;
  flatten(document, "", values);
  return values;
}

// The credential store's file and the game service's.
Values jsonFileValues(const std::string& path) {
  const std::optional<std::string> text = bytesOf(path);
  return text ? flattened(json::parse(*text)) : Values();
}

// The client's keyed archives (CBOR), dates as their numbers; none for no file.
json archive(const std::string& path) {
  const std::optional<std::string> bytes = bytesOf(path);
  return bytes ? json::from_cbor(*bytes, true, true, json::cbor_tag_handler_t::ignore) : json::object();
}

Values archiveValues(const std::string& path) {
  return flattened(archive(path));
}

// The client's posts waiting to be sent, by their addresses (which carry what they report): each
// is an archived object holding its JSON.
Values postQueueValues(const std::string& path) {
  Values values;
  for (const json& item : archive(path)) {
    for (const auto& [kind, text] : item.items()) {
      const json post = json::parse(text.get<std::string>());
      values[post.at("internal").at("url").get<std::string>()] =
          kind + " " + post.at("meta").at("type").dump();
    }
  }
  return values;
}

// The notifications by their event names, whatever their order in the list.
Values scheduleValues(const std::string& path) {
  const std::optional<std::string> text = bytesOf(path);
  if (!text) return {};
  const json schedule = json::parse(*text);
  json byEvent = json::object();
  for (const json& notification : schedule.at("notifications"))
    byEvent[notification.at("userInfo").at("eventName").get<std::string>()] = notification;
  return flattened(byEvent);
}

// One line per value: type letter, tab, key, tab, value.
Values defaultsValues(const std::string& path) {
  Values values;
  std::istringstream lines(bytesOf(path).value_or(""));
  for (std::string line; std::getline(lines, line);) {
    const size_t keyEnd = line.find('\t', 2);
    if (keyEnd != std::string::npos) values[line.substr(2, keyEnd - 2)] = line.substr(keyEnd + 1);
  }
  return values;
}

Values identifierValues(const std::string& path) {
  const std::optional<std::string> text = bytesOf(path);
  return text ? Values{{"identifier", *text}} : Values();
}

// The fields of the table on top of the interpreter's stack, nested ones under their table's key.
void flattenTable(lua_State* lua, const std::string& key, Values& values) {
  lua_pushnil(lua);
  while (lua_next(lua, -2)) {
    lua_pushvalue(lua, -2);  // tostring would turn a number key into text in place
    const std::string name = key + lua_tostring(lua, -1);
    lua_pop(lua, 1);
    if (lua_istable(lua, -1))
      flattenTable(lua, name + "/", values);
    else
      values[name] = lua_isstring(lua, -1)    ? lua_tostring(lua, -1)
                     : lua_toboolean(lua, -1) ? "true"
                                              : "false";
    lua_pop(lua, 1);
  }
}

// A player's file: deciphered under the bundle's save key, its table text run into a table.
Values playerFileValues(const std::string& path) {
  const std::optional<std::string> bytes = bytesOf(path);
  if (!bytes) return {};
  lang::Array<unsigned char> text;
  EXPECT_TRUE(
      decrypt(GameSettings::loadFromBundle(VE_BUNDLE_DIR).saveKey(), gametest::byteArray(*bytes), text))
      << path;
  const std::string table = gametest::bytesText(text);
  lua_State* lua = luaL_newstate();
  lua_newtable(lua);
  Values values;
  if (luaL_loadbuffer(lua, table.data(), table.size(), path.c_str()) == 0) {
    lua_pushvalue(lua, -2);
    lua_setfenv(lua, -2);  // the chunk fills the table
    if (lua_pcall(lua, 0, 0, 0) == 0) flattenTable(lua, "", values);
  }
  lua_close(lua);
  EXPECT_FALSE(values.empty()) << path << " holds no table: " << table;
  return values;
}

// --- The kept files ------------------------------------------------------------------------------

// How a run may change a stored value of a file that reads.
enum class Change {
  NONE,
  COUNTS_ON,  // a number that only grows: a count, a time played
  ANY,        // made anew by every run: a time, a usage log, the reminder
  MAY_GO,     // a copy an earlier version left behind, taken over and removed
};

// A file the program keeps in its user data folder, and the writers of a run that change it.
struct KeptFile {
  const char* name;  // names the test
  const char* path;  // in the user data folder
  const char* writers;
  Values (*values)(const std::string& path);
  std::map<std::string, Change> changes;  // by key, or by a key's beginning ending in "/"; NONE for others
  bool holdsTheToken;                     // the Twitter token is read from it
};

const char* const CREDENTIALS_FILE = "Credentials/credentials.json";
const char* const DEFAULTS_FILE = "UserDefaults.txt";

const KeptFile KEPT_FILES[] = {
    {"CredentialStore",
     CREDENTIALS_FILE,
     "FRIENDS, the Twitter state saved as the client ends",
     jsonFileValues,
     {},
     true},
    {"UserDefaults",
     DEFAULTS_FILE,
     "a launch counted, the Twitter state saved as the client ends",
     defaultsValues,
     {{Ratewell::LAUNCH_COUNT, Change::COUNTS_ON}, {OAUTH_TOKEN, Change::MAY_GO}},
     true},
    {"DeviceIdentifier", "device-identifier", "the client naming the device", identifierValues, {}, false},
    {"GameService", "GameKit.json", "the won level's reports kept offline", jsonFileValues, {}, false},
    {"Notifications",
     host::LocalNotificationScheduler::FILE_NAME,
     "the reminder set as the game leaves",
     scheduleValues,
     {{"towersStandAgain/", Change::ANY}},
     false},
    {"Settings",
     "Documents/settings.lua",
     "the settings saved as the game leaves",
     playerFileValues,
     {{"taps", Change::COUNTS_ON}, {"playtime", Change::COUNTS_ON}},
     false},
    {"Highscores", "Documents/highscores.lua", "a level won", playerFileValues, {}, false},
    {"DataStore",
     "Documents/DataStore",
     "FRIENDS, a level won, the client's end",
     archiveValues,
     {{"lastsessioninterval", Change::ANY},
      {"loginHandlerUiActivatedTimer", Change::ANY},
      {"currentsessionmins", Change::COUNTS_ON},
      {"currentusagedata/", Change::ANY},
      {"readyusagedata/", Change::ANY}},
     false},
    {"FetchCache", "Documents/FetchManager", "FRIENDS, the client's end", archiveValues, {}, false},
    {"PostQueue",
     "Documents/PostManager",
     "the won level's reports kept offline",
     postQueueValues,
     {},
     false},
    {"GameCenterQueue", "Documents/GCPostManager", "the client's end", archiveValues, {}, false},
};

Change changeOf(const KeptFile& file, const std::string& key) {
  for (const auto& [name, change] : file.changes)
    if (key == name || (name.back() == '/' && key.rfind(name, 0) == 0)) return change;
  return Change::NONE;
}

// Whether a value a file held before a run may read so after it.
bool keeps(Change change, const std::string& before, const std::optional<std::string>& after) {
  if (!after) return change == Change::ANY || change == Change::MAY_GO;
  switch (change) {
    case Change::COUNTS_ON:
      return std::strtod(after->c_str(), nullptr) >= std::strtod(before.c_str(), nullptr);
    case Change::ANY:
      return true;
    default:
      return *after == before;
  }
}

// The log's lines that say a read of the file at path failed.
std::vector<std::string> failedReadLines(const std::string& log, const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.find("cannot read " + path + " (") != std::string::npos) lines.push_back(line);
  return lines;
}

// --- The runs ------------------------------------------------------------------------------------

// A row: the kept file whose reads fail, and whether the user defaults still hold a copy of the
// Twitter token, as an earlier version kept it there (its move to the credential store cut short).
struct Row {
  const KeptFile& file;
  bool staleCopy;
};

std::string rowName(const Row& row) {
  return std::string(row.file.name) + (row.staleCopy ? "WithAStaleCopy" : "");
}
void PrintTo(const Row& row, std::ostream* out) {
  *out << rowName(row);
}

// The failures of a row's runs: the first one, two or three reads of the file, or every one.
const struct {
  int count;
  int error;
} FAILURES[] = {{1, EMFILE}, {2, EIO}, {3, EMFILE}, {iotest::FailingReads::EVERY_OPEN, EIO}};

class KeptFilesWalk : public GameLumenOnTheShellTest, public ::testing::WithParamInterface<Row> {
 protected:
  std::string m_userData = seedFolder();
  bool m_firstRun = true;

  std::string seedFolder() const { return folder + "/seed"; }

  void TearDown() override {
    GameLumenOnTheShellTest::TearDown();
    host::LocalNotificationScheduler::shared().restore("");  // none scheduled, none kept
    host::CredentialStore::setShared(nullptr);
    GameLumen::setGameCenterSupport(false);
  }
  // As the program runs: the client's settings the service wrote for it, with Game Center; the
  // player signed in to the game service; the first run online, allowing notifications (a choice
  // the user defaults keep), the later ones offline; the credential store in its file (no desktop
  // keyring here); the notifications kept in the user data folder taken up at the start.
  void configure(host::Options& options) override {
    GameLumen::setClientSettings(LMClientSettings::load(folder + "/lumen-settings.json"));
    GameLumen::setGameCenterSupport(true);
    options.userDataDirectory = m_userData;
    options.fixedFrameStep = true;
    options.gameCenterError = 0;
    options.offline = !m_firstRun;
    const char* const allowed[] = {"ve-game", "--notifications", "on"};
    if (m_firstRun) options.notifications = host::Options::parse(3, allowed).notifications;
    host::CredentialStore::setShared(std::make_unique<host::FileCredentialStore>(
        m_userData + "/" + host::FileCredentialStore::FOLDER_NAME));
    host::Paths::makeDirectories(m_userData);
    host::LocalNotificationScheduler::shared().restore(m_userData + "/" +
                                                       host::LocalNotificationScheduler::FILE_NAME);
  }

  // --- What a player does --------------------------------------------------------------------------

  // The title's FRIENDS clicked: the client's screens open, its Twitter state loaded.
  void openFriends() {
    GameLumen::client();  // as the game has it by the time the player clicks
    const host::Point friends{0.875f, 0.37f};
    mouse(SDL_MOUSEBUTTONDOWN, friends);
    mouse(SDL_MOUSEBUTTONUP, friends);
    ASSERT_TRUE(runUntil([this] { return session().isLumenUIActive(); })) << "FRIENDS did not open";
  }
  void closeFriends() {
    run("deactivateLumenUI()");
    ASSERT_TRUE(runUntil([this] { return !session().isLumenUIActive(); }));
  }
  // The sample's winning session played from the title: the level's and the total's scores and an
  // achievement go to the game service and the client.
  void winTheFirstLevel() {
    run("local post = postHighscore\n"
        "function postHighscore(...) e2eReports = (e2eReports or 0) + 1 return post(...) end");
    host::TouchRecording win = host::TouchRecording::read(VE_SAMPLE_DIR "/replays/level1_win.txt");
    const int now = host::Application::shared().touchSession().framesPresented();
    for (host::TimedInput& input : win.inputs) input.frame += now;
    host::Application::shared().touchSession().startReplay(std::move(win));
    ASSERT_TRUE(runUntil([this] { return scriptValue("e2eReports") == "2"; }, 60)) << "no level won";
  }

  // --- The first run ----------------------------------------------------------------------------

  // Known values set through the program's own writers: the rating prompt's launches and the
  // Twitter account in the user defaults; FRIENDS online, the terms accepted, a page the client
  // keeps fetched and a Twitter sign-in's token; a best score above the first level's winning one,
  // a second level's (reported online), settings other than the defaults and a notification of
  // the game's own; then offline the first level won, its reports kept, and Game Center reports of
  // the client's waiting.
  void seed() {
    seedTheDefaults();
    ASSERT_TRUE(runUntil([this] { return scriptValue("gameCenterEnabled") == "true"; })) << "not signed in";
    ASSERT_NO_FATAL_FAILURE(openFriends());
    ASSERT_NO_FATAL_FAILURE(acceptTheTerms());
    ASSERT_NO_FATAL_FAILURE(keepAPage());
    GameLumen::client().sessionTwitter().twitter().setAccessToken(TOKEN, TOKEN_SECRET);
    ASSERT_NO_FATAL_FAILURE(closeFriends());
    run("highscores.level_1_1 = { score = 20000, stars = 3 }\n"
        "highscores.level_1_2 = { score = 5000, stars = 1 }\n"
        "saveLuaFile('highscores.lua', 'highscores', true)\n"
        "postHighscore('toppletown.level_1_2', 5000, false)\n"
        "settings.volume, settings.audioEnabled, settings.language = 0.5, false, 'fi_FI'\n"
        "addNotificationAfter('giftWaits', 30 * 24 * 3600, 'A GIFT WAITS')");
    host::Reachability::setState(host::Reachability::OFFLINE);
    ASSERT_NO_FATAL_FAILURE(winTheFirstLevel());
    session().gameCenter().doPostGameCenterLeaderboardResult(25000, "toppletown.total");
    session().gameCenter().doPostGameCenterAchievement("toppletown_first_tower", true);
    endGame();
    if (GetParam().staleCopy) leaveAStaleCopy();
    ASSERT_NO_FATAL_FAILURE(expectTheTwitterState());
  }
  void seedTheDefaults() {
    host::UserDefaults& defaults = host::UserDefaults::standard();
    Ratewell::waitForBookkeeping();
    defaults.setInteger(Ratewell::LAUNCH_COUNT, LAUNCHES);
    defaults.setString("user_id", "4242");
    defaults.setString("screen_name", "moss");
    defaults.synchronize();
  }
  // The first opening's welcome asks a new player for the terms of service; the answer is kept.
  void acceptTheTerms() {
    const char* const accept = "Accept the terms";
    ASSERT_TRUE(runUntil([&] { return shownRow(accept) && stillScreen(); })) << shownRows();
    tapRow(accept);
    ASSERT_TRUE(runUntil([] { return GameLumen::client().loginHandler().isUserTOSAccepted(); }));
  }
  // A page the service marks as base data, which the client keeps across runs.
  void keepAPage() {
    LMFetchManager& fetches = GameLumen::client().fetchManager();
    fetches.prefetchURL(GameLumen::clientSettings().serviceBaseUrl() + "fetch/page/kept?cache=basedata");
    ASSERT_TRUE(runUntil([&] { return !fetches._permanentDataCache().empty(); })) << "no page kept";
  }
  // The token in the user defaults too, as an earlier version kept it.
  void leaveAStaleCopy() {
    host::UserDefaults earlier(seedFolder() + "/" + DEFAULTS_FILE);
    earlier.setString(OAUTH_TOKEN, "STALE");
    earlier.synchronize();
  }
  // The store holds the token and its secret, the defaults that it is authorized.
  void expectTheTwitterState() {
    const Values defaults = defaultsValues(seedFolder() + "/" + DEFAULTS_FILE);
    ASSERT_EQ(jsonFileValues(seedFolder() + "/" + CREDENTIALS_FILE),
              (Values{{OAUTH_TOKEN, "\"TOKEN-A\""}, {"oauth_token_secret", "\"SECRET-B\""}}));
    ASSERT_EQ(defaults.at("oauth_token_authorized"), "1");
    ASSERT_EQ(defaults.at(Ratewell::LAUNCH_COUNT), std::to_string(LAUNCHES));
    ASSERT_EQ(defaults.count(OAUTH_TOKEN), size_t(GetParam().staleCopy));
  }

  // --- A later run -------------------------------------------------------------------------------

  // From a copy of the first run's files, offline: FRIENDS opened and closed, the first level won,
  // the game ended (also when a step failed).
  void walk() {
    ASSERT_NO_FATAL_FAILURE(startGame());
    play();
    endGame();
  }
  void play() {
    ASSERT_NO_FATAL_FAILURE(runFrames(3));
    ASSERT_NO_FATAL_FAILURE(openFriends());
    ASSERT_NO_FATAL_FAILURE(closeFriends());
    ASSERT_NO_FATAL_FAILURE(winTheFirstLevel());
  }

  // Every value each kept file held after the first run is still there, or changed only as a run
  // changes it.
  void expectEveryValueKept() {
    for (const KeptFile& file : KEPT_FILES) {
      const Values before = file.values(seedFolder() + "/" + file.path);
      const Values after = file.values(m_userData + "/" + file.path);
      EXPECT_FALSE(before.empty()) << file.path << " holds nothing to keep";
      for (const auto& [key, value] : before) {
        const auto now = after.find(key);
        const std::optional<std::string> kept =
            now == after.end() ? std::nullopt : std::optional<std::string>(now->second);
        EXPECT_TRUE(keeps(changeOf(file, key), value, kept))
            << file.path << " (" << file.writers << "): " << key << " was " << value << ", now "
            << kept.value_or("gone");
      }
    }
  }
};

TEST_P(KeptFilesWalk, EveryValueStaysWhenItsReadsFail) {
  const KeptFile& file = GetParam().file;
  ASSERT_NO_FATAL_FAILURE(seed());
  m_firstRun = false;
  for (const auto& failure : FAILURES) {
    const bool every = failure.count == iotest::FailingReads::EVERY_OPEN;
    const std::string reads = every ? "every" : std::to_string(failure.count);
    SCOPED_TRACE(std::string(file.path) + ": " + reads + " read(s) failing with " +
                 std::strerror(failure.error));
    m_userData = folder + "/user-" + reads;
    std::filesystem::copy(seedFolder(), m_userData, std::filesystem::copy_options::recursive);
    const std::string path = m_userData + "/" + file.path;
    int failed = 0;
    testing::internal::CaptureStderr();
    {
      iotest::FailingReads failing(path, failure.error, failure.count);
      walk();
      failed = failing.failures();
    }
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(HasFatalFailure()) << log;
    ASSERT_GT(failed, 0) << "the file was never read";
    expectEveryValueKept();
    const std::vector<std::string> said = failedReadLines(log, path);
    EXPECT_EQ(said.size(), 1u) << "a failed read of " << path << " said so:\n" << log;
    for (const std::string& line : said) EXPECT_NE(line.find("left as it is"), std::string::npos) << line;
  }
}

// The check itself: a value kept, or changed only as a run changes it, against one lost.
TEST(KeptFilesCheck, TellsAValueKeptFromOneLost) {
  const auto file = [](const std::string& name) -> const KeptFile& {
    return *std::find_if(std::begin(KEPT_FILES), std::end(KEPT_FILES),
                         [&](const KeptFile& kept) { return kept.name == name; });
  };
  const struct {
    const char* file;
    const char* key;
    const char* before;
    std::optional<std::string> after;
    bool kept;
  } cases[] = {
      {"UserDefaults", "user_id", "4242", "4242", true},
      {"UserDefaults", "user_id", "4242", "", false},
      {"UserDefaults", "user_id", "4242", std::nullopt, false},
      {"UserDefaults", Ratewell::LAUNCH_COUNT, "7", "7", true},
      {"UserDefaults", Ratewell::LAUNCH_COUNT, "7", "8", true},
      {"UserDefaults", Ratewell::LAUNCH_COUNT, "7", "1", false},
      {"UserDefaults", OAUTH_TOKEN, "STALE", std::nullopt, true},
      {"UserDefaults", OAUTH_TOKEN, "STALE", "TOKEN-A", false},
      {"UserDefaults", "oauth_token_authorized", "1", std::nullopt, false},
      {"DataStore", "currentusagedata/0/1", "\"UI_START\"", std::nullopt, true},
      {"DataStore", "currentusagedata", "[]", std::nullopt, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(keeps(changeOf(file(c.file), c.key), c.before, c.after), c.kept)
        << c.file << " " << c.key << ": " << c.before << " -> " << c.after.value_or("gone");
}

std::vector<Row> rows() {
  std::vector<Row> rows;
  for (const KeptFile& file : KEPT_FILES) rows.push_back({file, false});
  for (const KeptFile& file : KEPT_FILES)
    if (file.holdsTheToken) rows.push_back({file, true});
  return rows;
}

INSTANTIATE_TEST_SUITE_P(KeptFiles, KeptFilesWalk, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& row) { return rowName(row.param); });

}  // namespace
