#include <host/GameKit.h>

#include <host/Application.h>
#include <host/Json.h>
#include <host/KeptFile.h>
#include <host/Log.h>
#include <host/NotificationCenter.h>
#include <host/Paths.h>
#include <host/Reachability.h>
#include <host/RunLoop.h>
#include <host/UiWindow.h>
#include <host/ui/GameCenterViewControllers.h>
#include <host/ui/Window.h>
#include <io/FileVersion.h>
#include <io/RegularFile.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

namespace host {

namespace {

using nlohmann::json;

// What the game's developer set up on the service: its leaderboards ("categories", pairs of id and
// title) and achievements ("descriptions"), under the keys the state would keep them. They are the
// service's, not the player's: they serve where the state has none of its own (tests give theirs
// through setCategories and setAchievementDescriptions) and are never written into the player's
// file, so that a newer bundle's reach an older file.
json s_configuration = json::object();

const char SERVICE[] = "game service";
// The local service's categories, descriptions, friends and scores: tens of kilobytes for a game
// with hundreds of them. A file larger than this is none of ours, and a state that would be written
// larger is refused, so that what is written is always read.
const size_t MAX_STATE_BYTES = 1 << 20;

// How deep the service's files nest: the object, its parts ("scores", "categories", ...) and their
// entries (a board's scores by player, a board's id and title, ...), which hold no containers. A
// file nested deeper is none of ours, and is refused before anything deeper is made.
const int MAX_STATE_DEPTH = 3;

bool isCategory(const json& entry) {
  return entry.is_array() && entry.size() == 2 && entry[0].is_string() && entry[1].is_string();
}

bool isDescription(const json& entry) {
  return entry.is_object() && entry.value("identifier", json()).is_string() &&
         entry.value("title", json()).is_string() && entry.value("achievedDescription", json()).is_string();
}

bool isText(const json& entry) {
  return entry.is_string();
}

// A score is a 64-bit signed integer (the reader takes a number without a sign as unsigned).
bool isScore(const json& entry) {
  return entry.is_number_integer() &&
         (!entry.is_number_unsigned() || entry.get<uint64_t>() <= uint64_t(INT64_MAX));
}

bool isPercent(const json& entry) {
  return entry.is_number();
}

using Shape = std::function<bool(const json&)>;

Shape listOf(Shape entry) {
  return
      [entry](const json& part) { return part.is_array() && std::all_of(part.begin(), part.end(), entry); };
}

// An object whose members are each one entry takes.
Shape tableOf(Shape entry) {
  return
      [entry](const json& part) { return part.is_object() && std::all_of(part.begin(), part.end(), entry); };
}

// The parts of the service's files, each as the service writes it: a part of another shape would
// fail every request that uses it.
using Parts = std::map<std::string, Shape>;

// What the game's developer sets up: boards (id and title) and achievements.
const Parts CONFIGURATION_PARTS = {{"categories", listOf(isCategory)},
                                   {"descriptions", listOf(isDescription)}};

// The reports: scores by board and player, percentages by player and achievement.
const char SCORES[] = "scores";
const char ACHIEVEMENTS[] = "achievements";
// The reports players made while the service could not be reached, in the shape of the part they
// go to once it answers again.
const char UNSENT_SCORES[] = "unsentScores";
const char UNSENT_ACHIEVEMENTS[] = "unsentAchievements";

// The player's state besides: the reports, friends' ids by player, aliases by player. Other members
// are left as they are.
const Parts STATE_PARTS = [] {
  Parts parts = CONFIGURATION_PARTS;
  parts[SCORES] = parts[UNSENT_SCORES] = tableOf(tableOf(isScore));
  parts[ACHIEVEMENTS] = parts[UNSENT_ACHIEVEMENTS] = tableOf(tableOf(isPercent));
  parts["friends"] = tableOf(listOf(isText));
  parts["players"] = tableOf(isText);
  return parts;
}();

// The JSON object of text, each of its parts of the shape parts gives; none, and why in whyNot, when
// it is not (nested too deep, no JSON object, a part of another shape).
std::optional<json> parseObject(const std::string& text, const Parts& parts, std::string& whyNot) {
  std::optional<json> object = parseJsonDocument(text, MAX_STATE_DEPTH, &whyNot);
  if (!object) return std::nullopt;
  if (!object->is_object()) {
    whyNot = "not a JSON object";
    return std::nullopt;
  }
  for (const auto& [key, isShaped] : parts) {
    const auto part = object->find(key);
    if (part != object->end() && !isShaped(*part)) {
      whyNot = "\"" + key + "\" is not of the form the service writes";
      return std::nullopt;
    }
  }
  return object;
}

KeptFile& stateFile() {
  static KeptFile file(SERVICE, MAX_STATE_BYTES);
  return file;
}

// The state as last read or written, and the version of the file it stands for: every request
// takes it from here rather than reading the file again (a game asks once per board as it starts).
struct KnownState {
  std::string path;
  std::optional<io::FileVersion> version;
  json state;
};
std::optional<KnownState> s_known;

void forgetState() {
  s_known.reset();
}

// The bundle's configuration of the service, when it has one; a damaged one is not used (one line),
// and the service then offers nothing the game's developer set up.
void configureFromBundle() {
  s_configuration = json::object();
  forgetState();
  const std::string path = Paths::bundleDirectory() + "/" + GameKit::CONFIGURATION_FILE_NAME;
  const io::ReadResult<std::string> text = io::readRegularFile(path, MAX_STATE_BYTES);
  if (text.failure == io::ReadFailure::MISSING) return;
  std::string whyNot = text.whyNot;
  const std::optional<json> configuration =
      text.value ? parseObject(*text.value, CONFIGURATION_PARTS, whyNot) : std::nullopt;
  if (!configuration) {
    log("game service: the configuration %s is not used: %s", path.c_str(), whyNot.c_str());
    return;
  }
  for (const auto& part : CONFIGURATION_PARTS) {
    const auto list = configuration->find(part.first);
    if (list != configuration->end()) s_configuration[part.first] = std::move(*list);
  }
}

// --game-center-error fails the player's sign-in, --game-center-signed-out has the player dismiss
// the game's first; the bundle configures the service.
[[maybe_unused]] const bool s_takesOptions = Application::addOptionsTaker([](const Options& options) {
  GameKit::shared().setAuthenticationError(options.gameCenterError);
  if (options.gameCenterSignedOut) GameKit::shared().dismissNextSignIn();
  configureFromBundle();
});

// The stored state with what the developer set up: empty when there is no file, or when the file
// does not read, which is then set aside. FAILED when its read failed (see host::KeptFile).
io::ReadResult<json> readState(const std::string& path) {
  const io::ReadResult<std::string> text = stateFile().read(path);
  if (text.failed()) return io::ReadResult<json>::notRead(io::ReadFailure::FAILED, text.whyNot);
  std::string whyNot;
  std::optional<json> state = text.value ? parseObject(*text.value, STATE_PARTS, whyNot) : json::object();
  if (!state) {
    stateFile().setAside(path, whyNot);
    state = json::object();
  }
  for (const auto& [key, value] : s_configuration.items()) {
    if (!state->contains(key)) (*state)[key] = value;
  }
  return io::ReadResult<json>::of(std::move(*state));
}

// The state stored at path (see readState), read again only when the file is not the version last
// read or written; none when its read failed, which the next request tries again.
json* knownState(const std::string& path) {
  // Looked at before it is read: a write that comes between makes the next request read it again.
  std::optional<io::FileVersion> version = io::fileVersion(path);
  if (!s_known || s_known->path != path || s_known->version != version) {
    io::ReadResult<json> state = readState(path);
    if (state.failed()) {
      forgetState();
      return nullptr;
    }
    s_known = KnownState{path, version, std::move(*state.value)};
  }
  return &s_known->state;
}

// Stores state at path, without what the developer set up; its folder is made when missing (only a
// write needs it: the requests that read it are many).
bool writeState(const std::string& path, const json& state) {
  Paths::makeDirectories(path.substr(0, path.rfind('/')));
  json stored = json::object();
  for (const auto& [key, value] : state.items()) {
    const auto configured = s_configuration.find(key);
    if (configured == s_configuration.end() || *configured != value) stored[key] = value;
  }
  return stateFile().replace(path, stored.dump(1, ' ', false, json::error_handler_t::replace) + "\n");
}

// Applies change to the state stored at path and stores the result; false when it cannot be read
// or stored, when the file stays as it was and the state changed is forgotten: the next request
// reads the file.
bool changeState(const std::string& path, const std::function<void(json&)>& change) {
  json* const state = knownState(path);
  if (!state) return false;
  change(*state);
  if (!writeState(path, *state)) {
    forgetState();
    return false;
  }
  s_known->version = io::fileVersion(path);
  return true;
}

// Counts the resets: what was on its way before one is dropped.
int s_generation = 0;

// Calls each observer still registered, from a task already on the run loop.
template <class Observers>
void callObservers(Observers& observers) {
  const Observers now = observers;  // an observer may remove itself
  for (const auto& [owner, observer] : now) {
    if (observers.count(owner)) observer();
  }
}

void later(std::function<void()> task) {
  RunLoop::main().perform([generation = s_generation, task] {
    if (generation == s_generation) task();
  });
}

// The view shown in the UI's window, if any. The modal presentation keeps it while it shows.
ui::Ref<ui::ViewController> s_shownScreen;

// Closes the view shown when its "Done" is pressed (a view already closing is not the one shown).
class ScreenDelegate : public ui::LeaderboardViewControllerDelegate,
                       public ui::AchievementViewControllerDelegate {
 public:
  void leaderboardViewControllerDidFinish(ui::LeaderboardViewController& screen) override {
    finished(screen);
  }
  void achievementViewControllerDidFinish(ui::AchievementViewController& screen) override {
    finished(screen);
  }

 private:
  static void finished(const ui::ViewController& screen) {
    if (&screen == s_shownScreen.get()) GameKit::shared().finishPresentedView();
  }
};

ScreenDelegate s_screenDelegate;

const json NO_MEMBERS = json::object();

// The member under key of object, or fallback when it has none: by reference, where value() would
// copy it (a part of the state may hold thousands of boards).
const json& memberOr(const json& object, const std::string& key, const json& fallback) {
  const auto member = object.find(key);
  return member == object.end() ? fallback : *member;
}

// Keeps the better of a stored report and a new one (none stored: null).
void keepBest(json& stored, const json& reported) {
  if (stored.is_null() || stored < reported) stored = reported;
}

bool hasUnsent(const json& state, const std::string& player) {
  const json& scores = memberOr(state, UNSENT_SCORES, NO_MEMBERS);
  return memberOr(state, UNSENT_ACHIEVEMENTS, NO_MEMBERS).contains(player) ||
         std::any_of(scores.begin(), scores.end(), [&](const json& board) { return board.contains(player); });
}

// Moves the player's unsent scores to their boards, keeping the better of each; how many moved.
int sendUnsentScores(json& state, const std::string& player) {
  const auto unsent = state.find(UNSENT_SCORES);
  if (unsent == state.end()) return 0;
  int sent = 0;
  for (auto board = unsent->begin(); board != unsent->end();) {
    const auto score = board->find(player);
    if (score != board->end()) {
      keepBest(state[SCORES][board.key()][player], *score);
      board->erase(score);
      ++sent;
    }
    board = board->empty() ? unsent->erase(board) : std::next(board);
  }
  if (unsent->empty()) state.erase(unsent);
  return sent;
}

// Moves the player's unsent achievements to the player's, keeping the better of each; how many moved.
int sendUnsentAchievements(json& state, const std::string& player) {
  const auto unsent = state.find(UNSENT_ACHIEVEMENTS);
  if (unsent == state.end() || !unsent->contains(player)) return 0;
  json& mine = state[ACHIEVEMENTS][player];
  const json& kept = unsent->at(player);
  for (const auto& [identifier, percent] : kept.items()) keepBest(mine[identifier], percent);
  const int sent = int(kept.size());
  unsent->erase(player);
  if (unsent->empty()) state.erase(unsent);
  return sent;
}

std::vector<GameKit::Score> rankedScores(const json& state, const std::string& category) {
  std::vector<GameKit::Score> scores;
  const json& byPlayer = memberOr(memberOr(state, SCORES, NO_MEMBERS), category, NO_MEMBERS);
  for (const auto& [player, value] : byPlayer.items()) scores.push_back({player, 0, value.get<int64_t>()});
  std::stable_sort(scores.begin(), scores.end(),
                   [](const GameKit::Score& a, const GameKit::Score& b) { return a.value > b.value; });
  for (size_t i = 0; i < scores.size(); ++i) scores[i].rank = int(i + 1);
  return scores;
}

// How many of a category's best scores its leaderboard lists.
const int LISTED_SCORES = 10;

std::string aliasOf(const json& state, const std::string& playerID, const GameKit& gameKit) {
  if (playerID == gameKit.playerID()) return gameKit.alias();
  return memberOr(state, "players", NO_MEMBERS).value(playerID, playerID);
}

std::vector<ui::LeaderboardCategory> leaderboards(const json& state, const GameKit& gameKit) {
  std::vector<ui::LeaderboardCategory> categories;
  for (const json& entry : state.value("categories", json::array())) {
    ui::LeaderboardCategory category;
    category.identifier = entry.at(0).get<std::string>();
    category.title = entry.at(1).get<std::string>();
    for (const GameKit::Score& score : rankedScores(state, category.identifier)) {
      const ui::LeaderboardScore shown{score.rank, aliasOf(state, score.playerID, gameKit), score.value,
                                       score.playerID == gameKit.playerID()};
      if (shown.isLocalPlayer) category.localPlayerBest = shown;
      if (score.rank <= LISTED_SCORES) category.scores.push_back(shown);
    }
    categories.push_back(category);
  }
  return categories;
}

std::vector<ui::AchievementEntry> achievements(const json& state, const GameKit& gameKit) {
  const json mine = memberOr(state, ACHIEVEMENTS, NO_MEMBERS).value(gameKit.playerID(), json::object());
  std::vector<ui::AchievementEntry> entries;
  for (const json& d : state.value("descriptions", json::array())) {
    const double percent = mine.value(d.value("identifier", ""), 0.0);
    entries.push_back({d.value("title", ""), d.value("achievedDescription", ""), percent, percent >= 100.0});
  }
  return entries;
}

// Presents the view's screen, listing what the service holds, in the UI's window (made when there
// is none yet), on a root of its own, as the platform presents the game service's views on the
// application's root controller.
void showScreen(GameKit::View view, const GameKit& gameKit) {
  if (view == GameKit::View::NONE || !attachUiWindow()) return;
  if (view == GameKit::View::LEADERBOARD) {
    const ui::Ref<ui::LeaderboardViewController> leaderboard = ui::make<ui::LeaderboardViewController>();
    leaderboard->setLeaderboardDelegate(&s_screenDelegate);
    gameKit.fillScreen(*leaderboard);
    s_shownScreen = leaderboard;
  } else {
    const ui::Ref<ui::AchievementViewController> achievementScreen =
        ui::make<ui::AchievementViewController>();
    achievementScreen->setAchievementDelegate(&s_screenDelegate);
    gameKit.fillScreen(*achievementScreen);
    s_shownScreen = achievementScreen;
  }
  ui::make<ui::ViewController>()->presentModalViewController(s_shownScreen, true);
}

void closeScreen(bool animated) {
  if (!s_shownScreen) return;
  const ui::Ref<ui::ViewController> screen = std::move(s_shownScreen);
  screen->dismissModalViewControllerAnimated(animated);
}

}  // namespace

GameKit& GameKit::shared() {
  static GameKit gameKit;
  // What was reported while the service could not be reached goes as soon as it can be.
  [[maybe_unused]] static const bool s_followsNetwork = [] {
    NotificationCenter::defaultCenter().addObserver(&gameKit, Reachability::CHANGED_NOTIFICATION, nullptr,
                                                    [](const Notification&) { gameKit.sendUnsent(); });
    return true;
  }();
  return gameKit;
}

void GameKit::setOffline(bool offline) {
  m_offline = offline;
  sendUnsent();
}

std::string GameKit::file() {
  return Paths::userDataDirectory() + "/" + FILE_NAME;
}

GameKit::Error GameKit::error(int code, const std::string& description) {
  return {ERROR_DOMAIN, code, description};
}

GameKit::Error GameKit::uncompletedError() {
  return error(COMMUNICATIONS_FAILURE, "The requested operation could not be completed.");
}

GameKit::Error GameKit::storeError() {
  return error(COMMUNICATIONS_FAILURE, "The report could not be stored.");
}

// A platform's game service is reached over the network: without one (--offline, or NetworkManager
// without connectivity) its requests fail as they would there.
bool GameKit::isReachable() const {
  return !m_offline && Reachability::networkStatus("") != Reachability::NOT_REACHABLE;
}

std::optional<GameKit::Error> GameKit::requestError() const {
  if (!isReachable()) return uncompletedError();
  if (!m_authenticated) return error(CANCELLED, "The player is not signed in.");
  return std::nullopt;
}

GameKit::Error GameKit::signInError(int code) {
  switch (code) {
    case CANCELLED:
      return error(code, "The sign-in was cancelled.");
    case COMMUNICATIONS_FAILURE:
      return error(code, "The server could not be reached.");
    case IN_PROGRESS:
      return error(code, "A sign-in is already in progress.");
    case NOT_SUPPORTED:
      return error(code, "The game service is not supported on this device.");
    default:
      return error(code, "The player could not be signed in.");
  }
}

void GameKit::authenticate(Completion handler) {
  const int code = std::exchange(m_dismissNextSignIn, false) ? int(CANCELLED) : m_authenticationError;
  later([this, code, handler] {
    if (code != 0) {
      handler(signInError(code));
      return;
    }
    const bool changed = !m_authenticated;
    m_authenticated = true;
    // The change is told before the answer, so that who answers finds the player signed in with
    // its identity known.
    if (changed) callObservers(m_observers);
    sendUnsent();
    handler(std::nullopt);
  });
}

void GameKit::signOut() {
  if (!m_authenticated) return;
  m_authenticated = false;
  notifyAuthenticationChanged();
}

void GameKit::switchPlayer(const std::string& playerID, const std::string& alias) {
  m_playerID = playerID;
  m_alias = alias;
  m_friends.reset();
  m_authenticated = true;
  sendUnsent();
  notify(m_playerObservers);
  notifyAuthenticationChanged();
}

void GameKit::notify(Observers& observers) {
  later([&observers] { callObservers(observers); });
}

void GameKit::addAuthenticationObserver(const void* owner, std::function<void()> observer) {
  m_observers[owner] = std::move(observer);
}

void GameKit::removeAuthenticationObserver(const void* owner) {
  m_observers.erase(owner);
}

void GameKit::addPlayerChangeObserver(const void* owner, std::function<void()> observer) {
  m_playerObservers[owner] = std::move(observer);
}

void GameKit::removePlayerChangeObserver(const void* owner) {
  m_playerObservers.erase(owner);
}

void GameKit::loadFriends(
    std::function<void(const std::vector<std::string>&, const std::optional<Error>&)> handler) {
  std::vector<std::string> ids;
  const std::optional<Error> failure = useState(
      [&](json& state) {
        const json friends = state.value("friends", json::object()).value(m_playerID, json::array());
        ids = friends.get<std::vector<std::string>>();
      },
      false);
  const std::string player = m_playerID;
  later([this, handler, ids, failure, player] {
    if (!failure && player == m_playerID) m_friends = ids;
    handler(ids, failure);
  });
}

void GameKit::loadPlayers(
    const std::vector<std::string>& playerIDs,
    std::function<void(const std::vector<Player>&, const std::optional<Error>&)> handler) {
  std::vector<Player> players;
  const std::optional<Error> failure = useState(
      [&](json& state) {
        const json aliases = state.value("players", json::object());
        for (const std::string& id : playerIDs) {
          if (aliases.contains(id)) players.push_back({id, aliases[id].get<std::string>()});
        }
      },
      false);
  later([handler, players, failure] { handler(players, failure); });
}

std::optional<GameKit::Error> GameKit::useState(const std::function<void(json&)>& use, bool store) const {
  if (std::optional<Error> failure = requestError()) return failure;
  const std::string path = file();
  if (store) return changeState(path, use) ? std::nullopt : std::optional<Error>(storeError());
  json* const state = knownState(path);
  if (!state) return uncompletedError();
  use(*state);
  return std::nullopt;
}

void GameKit::loadCategories(std::function<void(const std::vector<std::string>&,
                                                const std::vector<std::string>&, const std::optional<Error>&)>
                                 handler) {
  std::vector<std::string> ids, titles;
  const std::optional<Error> failure = useState(
      [&](json& state) {
        for (const json& category : state.value("categories", json::array())) {
          ids.push_back(category.at(0).get<std::string>());
          titles.push_back(category.at(1).get<std::string>());
        }
      },
      false);
  later([handler, ids, titles, failure] { handler(ids, titles, failure); });
}

void GameKit::loadScores(const std::string& category, int start, int length,
                         std::function<void(const ScoreRange&, const std::optional<Error>&)> handler) {
  ScoreRange range;
  const std::optional<Error> failure = useState(
      [&](json& state) {
        const std::vector<Score> ranked = rankedScores(state, category);
        range.maxRange = int(ranked.size());
        for (const Score& score : ranked) {
          if (score.rank >= start && score.rank < int64_t(start) + length) range.scores.push_back(score);
          if (score.playerID == m_playerID) range.localPlayerScore = score;
        }
      },
      false);
  later([handler, range, failure] { handler(range, failure); });
}

// The service keeps each player's best score.
void GameKit::reportScore(const std::string& category, int64_t value, Completion handler) {
  const std::optional<Error> failure = storeReport(
      SCORES, UNSENT_SCORES, [&](json& scores) { keepBest(scores[category][m_playerID], value); });
  later([handler, failure] { handler(failure); });
}

// A percentage that is no number has no JSON form, and is refused rather than stored as null.
void GameKit::reportAchievement(const std::string& identifier, double percent, Completion handler) {
  const std::optional<Error> failure =
      !std::isfinite(percent) ? error(INVALID_PARAMETER, "The percentage is not a number.")
                              : storeReport(ACHIEVEMENTS, UNSENT_ACHIEVEMENTS, [&](json& achievements) {
                                  keepBest(achievements[m_playerID][identifier], percent);
                                });
  later([handler, failure] { handler(failure); });
}

std::optional<GameKit::Error> GameKit::storeReport(const char* part, const char* unsentPart,
                                                   const std::function<void(json&)>& report) const {
  if (!m_authenticated || isReachable()) return useState([&](json& state) { report(state[part]); }, true);
  // The signed-in player's report waits on the device until the service can be reached; the
  // request fails all the same, as it did not reach the service.
  if (!changeState(file(), [&](json& state) { report(state[unsentPart]); })) return storeError();
  return requestError();
}

void GameKit::sendUnsent() {
  if (requestError()) return;
  const std::string path = file();
  const json* const state = knownState(path);
  if (!state || !hasUnsent(*state, m_playerID)) return;
  int sent = 0;
  if (changeState(path, [&](json& state) {
        sent = sendUnsentScores(state, m_playerID) + sendUnsentAchievements(state, m_playerID);
      }))
    log("game service: %d report(s) made while it could not be reached are sent", sent);
}

void GameKit::loadAchievementDescriptions(
    std::function<void(const std::vector<AchievementDescription>&, const std::optional<Error>&)> handler) {
  std::vector<AchievementDescription> descriptions;
  const std::optional<Error> failure = useState(
      [&](json& state) {
        for (const json& d : state.value("descriptions", json::array()))
          descriptions.push_back(
              {d.value("identifier", ""), d.value("title", ""), d.value("achievedDescription", "")});
      },
      false);
  later([handler, descriptions, failure] { handler(descriptions, failure); });
}

void GameKit::loadAchievements(
    std::function<void(const std::vector<Achievement>&, const std::optional<Error>&)> handler) {
  std::vector<Achievement> achievements;
  const std::optional<Error> failure = useState(
      [&](json& state) {
        const json mine = memberOr(state, ACHIEVEMENTS, NO_MEMBERS).value(m_playerID, json::object());
        for (const auto& [identifier, percent] : mine.items())
          achievements.push_back({identifier, percent.get<double>() >= 100.0, percent.get<double>(), false});
      },
      false);
  later([handler, achievements, failure] { handler(achievements, failure); });
}

void GameKit::presentView(View view, std::function<void()> onFinish) {
  closeScreen(false);
  m_presentedView = view;
  m_onFinish = std::move(onFinish);
  showScreen(view, *this);
}

void GameKit::fillScreen(ui::LeaderboardViewController& screen) const {
  const json* const state = knownState(file());
  screen.setCategories(leaderboards(state ? *state : NO_MEMBERS, *this));
}

void GameKit::fillScreen(ui::AchievementViewController& screen) const {
  const json* const state = knownState(file());
  screen.setAchievements(achievements(state ? *state : NO_MEMBERS, *this));
}

void GameKit::finishPresentedView() {
  if (m_presentedView == View::NONE) return;
  m_presentedView = View::NONE;
  closeScreen(true);
  later(std::move(m_onFinish));
  m_onFinish = nullptr;
}

void GameKit::setCategories(const std::vector<std::pair<std::string, std::string>>& idsAndTitles) {
  changeState(file(), [&](json& state) {
    state["categories"] = json::array();
    for (const auto& [id, title] : idsAndTitles) state["categories"].push_back({id, title});
  });
}

void GameKit::setAchievementDescriptions(const std::vector<AchievementDescription>& descriptions) {
  changeState(file(), [&](json& state) {
    state["descriptions"] = json::array();
    for (const AchievementDescription& d : descriptions)
      state["descriptions"].push_back(
          {{"identifier", d.identifier}, {"title", d.title}, {"achievedDescription", d.achievedDescription}});
  });
}

void GameKit::setFriends(const std::vector<Player>& friends) {
  changeState(file(), [&](json& state) {
    json& ids = state["friends"][m_playerID] = json::array();
    for (const Player& player : friends) {
      ids.push_back(player.playerID);
      state["players"][player.playerID] = player.alias;
    }
  });
}

void GameKit::reset() {
  closeScreen(false);
  forgetState();
  *this = GameKit();
  ++s_generation;
}

}  // namespace host
