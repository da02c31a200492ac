#include <GameRatewell.h>

#include <GameLumen.h>
#include <GameSettings.h>
#include <LMClientSettings.h>
#include <Ratewell.h>

#include <host/HttpClient.h>
#include <lang/Debug.h>

// The application's version, as the build gives it.
#ifndef GAME_VERSION
#define GAME_VERSION "1.0"
#endif

namespace {

// The fixed page of the client's service that the network test asks for.
const char* const SERVICE_TEST_PATH = "/network-test";

// The build's own test page, else the page of the client's service, else none (nothing is asked).
std::string networkTestPage(const GameSettings& settings) {
  if (!settings.networkTestURL().empty()) return settings.networkTestURL();
  const LMClientSettings& client = GameLumen::clientSettings();
  if (!client.hasService()) return "";
  // The request may go before the client's session, which trusts the service's CA, has started.
  if (!client.extraCaFile().empty()) host::HttpClient::shared().setExtraCaFile(client.extraCaFile());
  return "https://" + client.serviceHost() + SERVICE_TEST_PATH;
}

}  // namespace

void GameRatewell::appStarted(const GameSettings& settings) {
  lang::Debug::printf("Notifying Ratewell of app launch\n");
  Ratewell::appLaunched({settings.displayName(), GAME_VERSION, settings.storeHost(), settings.storeAppId(),
                         networkTestPage(settings)});
}

void GameRatewell::appStopping() {
  Ratewell::waitForBookkeeping();
}
