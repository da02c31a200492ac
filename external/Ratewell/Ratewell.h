#ifndef RATEWELL_H
#define RATEWELL_H

#include <memory>
#include <string>

// Asks the player to rate the game on the store. Each version's launches are counted in the user
// defaults; once the current version has been in use for more than a week or launched more than
// ten times, the player has neither rated nor declined, and the network is reachable (by the
// reachability flags; a test page is requested then, its answer not looked at), an alert offers
// "No, Thanks", "Rate Now" (opens the store's review page) and "Remind me later". A new version
// starts the count afresh and forgets both answers.
class Ratewell : public std::enable_shared_from_this<Ratewell> {
 public:
  struct Configuration {
    std::string appName;         // shown in the alert's title
    std::string version;         // the application's version
    std::string storeHost;       // the store's web host
    int storeAppId = 0;          // the game's number at the store
    std::string networkTestURL;  // the page the network test requests; empty: none
  };

  // The user-defaults keys.
  static constexpr const char* CURRENT_VERSION = "kRatewellCurrentVersion";
  static constexpr const char* LAUNCH_DATE = "kRatewellLaunchDate";
  static constexpr const char* LAUNCH_COUNT = "kRatewellLaunchCount";
  static constexpr const char* RATED_CURRENT_VERSION = "kRatewellRatedCurrentVersion";
  static constexpr const char* DECLINED_TO_RATE = "kRatewellDeclinedToRate";

  // Does the launch bookkeeping on a thread of its own and returns at once; a prompt is shown on
  // the main run loop.
  static void appLaunched(const Configuration& configuration);
  // Waits until the bookkeeping thread of the last launch has ended (it must not outlive the
  // application).
  static void waitForBookkeeping();

  // The store's review page of the game.
  std::string reviewURL() const;

  explicit Ratewell(Configuration configuration) : m_configuration(std::move(configuration)) {}

 private:
  const Configuration m_configuration;

  void countLaunch();
  bool connectedToNetwork() const;
  // Starts the network test's request without waiting for it; answers whether one could be made.
  bool requestTestPage() const;
  void showPrompt();
  void answered(int buttonIndex);
};

#endif
