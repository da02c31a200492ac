#ifndef GAMERATEWELL_H
#define GAMERATEWELL_H

class GameSettings;

// The game's entry to the rating prompt.
class GameRatewell {
 public:
  // Tells the prompt of this launch, with the store pages of the game's settings.
  static void appStarted(const GameSettings& settings);
  // Waits for the launch bookkeeping, which must not outlive the application.
  static void appStopping();
};

#endif
