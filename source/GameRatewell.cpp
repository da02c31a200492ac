#include <GameRatewell.h>

#include <GameSettings.h>
#include <Ratewell.h>

#include <lang/Debug.h>

// The application's version, as the build gives it.
#ifndef GAME_VERSION
#define GAME_VERSION "1.0"
#endif

void GameRatewell::appStarted(const GameSettings& settings) {
  lang::Debug::printf("Notifying Ratewell of app launch\n");
  Ratewell::appLaunched({settings.displayName(), GAME_VERSION, settings.storeHost(), settings.storeAppId(),
                         settings.networkTestURL()});
}

void GameRatewell::appStopping() {
  Ratewell::waitForBookkeeping();
}
