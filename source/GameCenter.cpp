/*
 * Signs the player in to GameKit, sends scores and achievements there, and hands the answers to a
 * GameCenterListener. Each request carries a handler wrapped by whileAlive, which brings the
 * answer to the main run loop and drops it once the GameCenter is gone. Signing in takes a
 * separate path: authenticate starts it, but the session delegate's observer is what enables or
 * removes the service for the listener. Scores, achievements, lists and views are requested only
 * while the player is authenticated; otherwise those calls return without telling the listener.
 * The listener must outlive the GameCenter, whose destructor still calls it.
 */
#include <GameCenter.h>

#include <GameCenterListener.h>
#include <GameHost.h>

#include <framework/OSInterface.h>
#include <host/AlertView.h>
#include <host/Application.h>
#include <host/Device.h>
#include <host/GameKit.h>
#include <host/RunLoop.h>
#include <lang/Debug.h>
#include <lang/Exception.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

using host::GameKit;

namespace {

const char* const MINIMUM_SYSTEM_VERSION = "4.1";

lang::String text(const std::string& s) {
  return lang::String(s.data(), int(s.size()));
}

// Numeric comparison of dotted versions: "4.10" is above "4.1", "4.0.2" below.
int compareVersions(const std::string& a, const std::string& b) {
  // A part that is missing, empty or not a number reads as 0, so "4.1" equals "4.1.0". For "4.10"
  // against "4.1" the first parts tie at 4, then 10 against 1 gives 1. The loop goes on until both
  // streams have failed, so the longer version's extra parts are compared too.
  std::istringstream left(a), right(b);
  while (left || right) {
    std::string l, r;
    std::getline(left, l, '.');
    std::getline(right, r, '.');
    const long x = std::strtol(l.c_str(), nullptr, 10), y = std::strtol(r.c_str(), nullptr, 10);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

}  // namespace

// Wraps a handler for an answer that may come late or on another thread. The results are captured
// by value, since the references passed to the callback need not last until the run loop gets to
// them.
template <class Handler>
auto GameCenter::whileAlive(Handler handler) const {
  const host::LifeToken::Watch watch = m_lifeToken.watch();
  return [watch, handler](const auto&... results) {
    // Nothing on the run loop could handle a script failure: it is reported here.
    auto run = [watch, handler, results...] {
      // Tested when the handler is about to run, not when the answer arrives: the GameCenter can
      // be destroyed while the call waits on the run loop.
      if (!watch.alive()) return;
      try {
        handler(results...);
      } catch (const lang::Exception& e) {
        e.showExceptionDialog();
      }
    };
    // On the owner thread the handler runs at once, inside the callback. An answer given during
    // the request itself is therefore handled before the request call returns, so callers set
    // their state first.
    if (host::RunLoop::main().isOwnerThread()) {
      run();
    } else {
      host::RunLoop::main().perform(run);
    }
  };
}

// The service's partner on the platform side: follows authentication changes, shows error alerts
// and presents and closes the views.
class GameCenterSessionDelegate {
 public:
  explicit GameCenterSessionDelegate(GameCenter* gc) : m_gc(gc) {}

  void setOrientationType(gr::Context::OrientationType) {}

  void registerForAuthenticationNotification() {
    // The handler holds the delegate's pointer, but the token it is checked against is the
    // GameCenter's, so the delegate has to last as long as the GameCenter does. The delegate's
    // address is also the key that removes the observer.
    GameKit::shared().addAuthenticationObserver(this, m_gc->whileAlive([this] { authenticationChanged(); }));
  }
  void removeAuthenticationNotification() { GameKit::shared().removeAuthenticationObserver(this); }

  void authenticationChanged() {
    // The state is read afresh from GameKit when the handler runs, so a notification that waited
    // on the run loop acts on the current state, not on the one that caused it.
    if (!GameKit::shared().isAuthenticated()) {
      lang::Debug::printf("authentication changed to disabled!\n");
      m_gc->m_gameLua->removeGameCenter();
      m_gc->m_gameLua->hideLoadingInitGameCenter();
    } else {
      lang::Debug::printf("authentication changed to enabled!\n");
      m_gc->enableGameCenter();
    }
  }

  // Not supported: the service is given up for good. Cancelled or already in progress: nothing.
  void showAlert(const GameKit::Error& error, bool show) {
    // The codes are compared only within GameKit's own domain; an equal number from another domain
    // goes on to the alert. The parameter show governs the alert alone: a not-supported answer
    // withdraws the service even during the silent start-up attempt.
    if (error.domain == GameKit::ERROR_DOMAIN) {
      if (error.code == GameKit::NOT_SUPPORTED) {
        // With the observer gone, a later authentication change can no longer enable what
        // removeSupport turns off.
        removeAuthenticationNotification();
        m_gc->m_gameLua->removeSupport();
        return;
      }
      if (error.code == GameKit::CANCELLED || error.code == GameKit::IN_PROGRESS) return;
    }
    if (show) host::AlertView(error.localizedDescription, "", "OK").show({});
  }

  void showAchievements() {
    GameKit::shared().presentView(GameKit::View::ACHIEVEMENTS,
                                  m_gc->whileAlive([this] { viewControllerDidFinish(); }));
  }
  void showLeaderboard() {
    GameKit::shared().presentView(GameKit::View::LEADERBOARD,
                                  m_gc->whileAlive([this] { viewControllerDidFinish(); }));
  }

  // The status bar follows the context's landscape orientations; the others leave it.
  void viewControllerDidFinish() {
    // Matches the stopUpdate that openView makes before presenting; without it the game's frames
    // would stay stopped after the view closes.
    m_gc->m_gameApp->os()->startUpdate();
    switch (m_gc->m_context->orientation()) {
      case gr::Context::ORIENTATION_90:
        host::Application::shared().setStatusBarOrientation(host::INTERFACE_LANDSCAPE_RIGHT);
        break;
      case gr::Context::ORIENTATION_270:
        host::Application::shared().setStatusBarOrientation(host::INTERFACE_LANDSCAPE_LEFT);
        break;
      default:
        break;
    }
  }

 private:
  GameCenter* const m_gc;
};

// The delegate merely stores the pointer while the members are being set. Registering waits for
// the body, because it already uses the delegate and the life token.
GameCenter::GameCenter(GameHost* gameApp, GameCenterListener* gameLua, gr::Context* context)
    : m_gameApp(gameApp),
      m_gameLua(gameLua),
      m_context(context),
      m_delegate(new GameCenterSessionDelegate(this)) {
  if (isGameCenterAvailable()) m_delegate->registerForAuthenticationNotification();
}

GameCenter::~GameCenter() {
  // The observer goes first, so no new authentication change reaches a GameCenter being destroyed.
  // Then the listener drops its pointer to the service; GameApp's destructor resets the service
  // before the script object, so the listener still exists here.
  m_delegate->removeAuthenticationNotification();
  m_gameLua->gameCenterEnded(this);
}

bool GameCenter::isGameCenterAvailable() const {
  return GameKit::shared().isAvailable() &&
         compareVersions(host::Device::systemVersion(), MINIMUM_SYSTEM_VERSION) >= 0;
}

bool GameCenter::playerAuthenticated() const {
  return GameKit::shared().isAuthenticated();
}

// The start-up attempt: GameApp makes it unasked, so ordinary errors raise no alert. The scripts'
// own request goes through init, which shows them.
void GameCenter::firstInit() {
  authenticate(false);
}

void GameCenter::init() {
  authenticate(true);
}

// Enabling follows from the authentication change, not from this answer.
void GameCenter::authenticate(bool showErrors) {
  GameKit::shared().authenticate(whileAlive([this, showErrors](const std::optional<GameKit::Error>& error) {
    if (error) {
      // The error is passed on even when alerts are off, since showAlert also decides whether the
      // service is given up.
      m_delegate->showAlert(*error, showErrors);
      lang::Debug::printf("authenticateWithCompletionHandler failed!\n");
    } else {
      lang::Debug::printf("authenticateWithCompletionHandler succeeded!\n");
    }
  }));
}

void GameCenter::enableGameCenter() {
  if (!playerAuthenticated()) return;
  const GameKit& kit = GameKit::shared();
  // Hands the listener the pointer through which the scripts' later calls reach this object. It
  // also starts the first loads, so the player has to be authenticated by now.
  m_gameLua->prepareGameCenter(this, text(kit.playerID()), text(kit.alias()));
  m_gameLua->hideLoadingInitGameCenter();
}

void GameCenter::showAchievement() {
  openView(true);
}

void GameCenter::showLeaderboards() {
  openView(false);
}

// Loading the categories tests that the service is online; the view opens only when it is, with
// the game's frames (and for the achievements its sound) stopped until the view closes.
void GameCenter::openView(bool achievements) {
  if (!playerAuthenticated()) return;
  GameKit::shared().loadCategories(
      whileAlive([this, achievements](const std::vector<std::string>&, const std::vector<std::string>&,
                                      const std::optional<GameKit::Error>& error) {
        // Comes before the error check so that the scripts' loading sign goes away whether the
        // view opens or an alert does.
        m_gameLua->stopMainMenuAnimation(achievements ? "achievement" : "leaderboard");
        if (error) {
          m_delegate->showAlert(*error, true);
          return;
        }
        // Stopped only after the test succeeded, with nothing between here and the view that
        // returns early: the frames start again only when the view's closing handler runs.
        m_gameApp->os()->stopUpdate();
        if (achievements) {
          m_gameApp->activateAudio(false);
          m_delegate->showAchievements();
        } else {
          m_delegate->showLeaderboard();
        }
      }));
}

// The delegate does nothing with the value; the status bar is set from the context's orientation
// when a view closes.
void GameCenter::setOrientation(gr::Context::OrientationType orientation) {
  m_delegate->setOrientationType(orientation);
}

void GameCenter::unlockAchievement(const lang::String& identifier, float percent) {
  if (!playerAuthenticated()) return;
  lang::Debug::printf("unlockAchievement: %s\n", identifier.c_str());
  // The handler keeps its own copy of the identifier, because the caller's reference may be gone
  // when the answer comes. The listener hears of a success only; a failure is just logged.
  GameKit::shared().reportAchievement(
      identifier.c_str(), double(percent),
      whileAlive([this, identifier](const std::optional<GameKit::Error>& error) {
        if (error) {
          lang::Debug::printf("reportAchievementWithCompletionHandler failed for %s!\n", identifier.c_str());
          return;
        }
        lang::Debug::printf("reportAchievementWithCompletionHandler succeeded for %s!\n", identifier.c_str());
        m_gameLua->showAchievementPopUp(identifier);
      }));
}

// The value is truncated toward zero; a value that is not a finite number has no such integer and
// is never reported.
void GameCenter::postHighscore(const lang::String& category, double value) {
  if (!playerAuthenticated()) return;
  // The limit lies a little under 2^63, about 9.22e18, beyond which the conversion to int64_t
  // below is undefined. Within it 1234.9 is sent as 1234 and -3.7 as -3.
  if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) {
    lang::Debug::printf("GameCenter : refused score %f for %s\n", value, category.c_str());
    return;
  }
  lang::Debug::printf("GameCenter : postHighscore: %s, value: %f\n", category.c_str(), value);
  GameKit::shared().reportScore(
      category.c_str(), int64_t(value),
      whileAlive([this, category](const std::optional<GameKit::Error>& error) {
        if (error) {
          lang::Debug::printf("reportScoreWithCompletionHandler failed for %s!\n", category.c_str());
          return;
        }
        lang::Debug::printf("reportScoreWithCompletionHandler succeeded for %s!\n", category.c_str());
        m_gameLua->highScoresPosted(category);
      }));
}

void GameCenter::getLeaderboardScoresForRange(const lang::String& category, int start, int length) {
  if (!playerAuthenticated()) return;
  GameKit::shared().loadScores(
      category.c_str(), start, length,
      whileAlive(
          [this, category](const GameKit::ScoreRange& range, const std::optional<GameKit::Error>& error) {
            // An error or an empty range leaves the scores the listener already has as they are.
            if (error || range.scores.empty()) return;
            lang::Array<GameCenterListener::ScoreData> records;
            // Alias, formatted value and category are left empty. The 64-bit score is cut to its
            // low 32 bits through unsigned types: 5 stays 5, -1 stays -1, and 4294967301 (2^32 +
            // 5) becomes 5.
            for (const GameKit::Score& score : range.scores)
              records.add(
                  {text(score.playerID), "", score.rank, int32_t(uint32_t(uint64_t(score.value))), "", ""});
            // A player without a score in the category is passed on as a default Score, so the
            // listener needs no separate case.
            const GameKit::Score local = range.localPlayerScore.value_or(GameKit::Score());
            m_gameLua->setLeaderboardScores(records, category, range.maxRange, local.rank,
                                            int32_t(uint32_t(uint64_t(local.value))));
          }));
}

void GameCenter::loadLeaderboardCategories() {
  if (!playerAuthenticated()) return;
  GameKit::shared().loadCategories(
      whileAlive([this](const std::vector<std::string>& ids, const std::vector<std::string>& titles,
                        const std::optional<GameKit::Error>& error) {
        // The listener is not called, so its leaderboards table stays marked as loading and scores
        // for unlisted categories continue to be handed to the service.
        if (error) {
          lang::Debug::printf("Error in loading leaderboardCategories.\n");
          return;
        }
        lang::Hashtable<lang::String, lang::String, lang::Hash<lang::String> > categories;
        // Ids and titles are paired by position and the shorter list sets the count: three ids
        // with two titles give two categories.
        for (size_t i = 0; i < ids.size() && i < titles.size(); ++i)
          categories[text(ids[i])] = text(titles[i]);
        m_gameLua->setLeaderboardCategories(categories);
      }));
}

// The error is not looked at: whatever descriptions arrive are passed on.
void GameCenter::loadAchievementMetaData() {
  if (!playerAuthenticated()) return;
  GameKit::shared().loadAchievementDescriptions(
      whileAlive([this](const std::vector<GameKit::AchievementDescription>& descriptions,
                        const std::optional<GameKit::Error>& error) {
        // Also ends the chain: the listener asks for the player's progress only after it has
        // received the descriptions.
        if (error) return;  // the stand-in brings no descriptions with an error
        lang::Array<GameCenterListener::AchievementData> records;
        // Completed, hidden and percentage are placeholders here; the real values come with
        // loadAchievements.
        for (const GameKit::AchievementDescription& d : descriptions)
          records.add({text(d.identifier), text(d.title), text(d.achievedDescription), false, false, 0.0f});
        m_gameLua->setAchievementMetaData(records);
      }));
}

void GameCenter::loadAchievements() {
  if (!playerAuthenticated()) return;
  GameKit::shared().loadAchievements(whileAlive([this](const std::vector<GameKit::Achievement>& achievements,
                                                       const std::optional<GameKit::Error>& error) {
    if (error) return;
    lang::Array<GameCenterListener::AchievementData> records;
    // These records carry progress without texts, for the listener to merge into the entries made
    // from the descriptions.
    for (const GameKit::Achievement& a : achievements)
      records.add({text(a.identifier), "", "", a.completed, a.hidden, float(a.percentComplete)});
    m_gameLua->setAchievements(records);
  }));
}
