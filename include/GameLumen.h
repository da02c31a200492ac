#ifndef GAMELUMEN_H
#define GAMELUMEN_H

#include <gr/Context.h>
#include <lang/String.h>

class GameHost;
class LMClientSettings;
class LumenClient;

// The game's glue to the social-network client: starts the client's session on first use with the
// edition's credentials, keeps the client's orientation lock in step with the game's screen, opens
// and closes the client's screens over the game (the game's frames and sound stop while they are
// open), passes the scripts' background-activity switch on as a client setting, and posts
// leaderboard results and achievements. Static operations over process-wide state; main thread
// only. The glue makes and owns the client. The client's end of its screens comes back through the
// glue's session delegate, which restarts the game and calls the scripts' lumenUiDeactivated.
class GameLumen {
 public:
  // Stores the credentials (copied); starts nothing.
  static void init(const char* appId, const char* secretKey);
  // Recorded and applied at the next opening, or at once while the client's screens are open.
  static void lockToOrientation(gr::Context::OrientationType orientation);
  // Client setting 2, sent only when the value changes.
  static void avoidBackgroundActivity(bool avoid);
  static bool isUIShowing();
  static bool userEnabledLumen();
  static bool isSplashShowing();
  static void showSplash();
  // Stop the game's frames and sound, then open the client's screens.
  static void activate(GameHost* app);
  static void activateAtProfile(GameHost* app);
  // Restarts the game's frames and sound, then closes the client's screens.
  static void deactivate(GameHost* app);
  // Opens the client's pull-in overlay on the screen's bottom edge, closed, over the running game
  // (an application embedding the client asks for it; the game itself never does).
  static void activatePullTab();
  // The client's Game Center support (its setting 5): the game leaves it off, and an application
  // embedding the client (the UI toolkit's demonstration) turns it on. Kept for the glue's clients,
  // as the client settings are, and applied at once to the running one.
  static void setGameCenterSupport(bool on);
  static void postHighscore(const lang::String& leaderboardId, double score);
  // With withoutPopup the client gets no description, and so shows no popup. Answers whether the
  // client took it: not once the game has ended it.
  static bool unlockAchievement(const lang::String& achievementId, const lang::String& description,
                                bool withoutPopup);

  // The glue's client, made on first use with the client settings; its session starts at the
  // glue's first use of the client, with the parts already installed in it (a test's stand-ins)
  // kept. Asked for after end, it makes a new client, which the glue uses again.
  static LumenClient& client();
  // The settings of the glue's clients: those set, else the configured ones, read at the first use
  // (LMClientSettings::configured). The game reads its credentials here before any client is made.
  static const LMClientSettings& clientSettings();
  // The settings of the clients made from now on (a running client keeps its own).
  static void setClientSettings(const LMClientSettings& settings);

  // The game goes: the client goes while the platform's services it leaves are still there, and
  // the glue forgets everything but the client settings. What the scripts ask of the client from
  // then on (their last run, at the game's end) finds none and starts none: scores and
  // achievements are not posted, queries answer false. init or client starts afresh (a later
  // game, as in a test) with the same settings.
  static void end();
};

#endif
