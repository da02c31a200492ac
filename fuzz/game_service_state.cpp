// The game service's saved state in the user data folder: any bytes are read as a state or set
// aside, and every request of the signed-in player answers (a result or an error), as does a
// change stored over what was read.
#include "FuzzFolder.h"

#include <host/GameKit.h>
#include <host/Paths.h>
#include <host/Reachability.h>
#include <host/RunLoop.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The user data folder every input is read in, with a network that answers and no desktop to reach.
const FuzzFolder& userDataFolder() {
  static const FuzzFolder folder("game_service_state");
  static const bool prepared = [] {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    host::Reachability::setNetwork(host::Reachability::Network{});
    host::Paths::setUserDataDirectory(folder.path());
    return true;
  }();
  (void)prepared;
  return folder;
}

void runLater() {
  while (host::RunLoop::main().runPending()) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  const FuzzFolder& folder = userDataFolder();
  FILE* file = std::fopen((folder.path() + "/" + host::GameKit::FILE_NAME).c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  host::GameKit& service = host::GameKit::shared();
  service.reset();
  service.authenticate([](const auto&) {});
  runLater();
  service.loadCategories([](const auto&, const auto&, const auto&) {});
  service.loadScores("board", 1, 25, [](const auto&, const auto&) {});
  service.loadAchievementDescriptions([](const auto&, const auto&) {});
  service.loadAchievements([](const auto&, const auto&) {});
  service.loadFriends([](const auto&, const auto&) {});
  service.loadPlayers({"G:1", "G:2"}, [](const auto&, const auto&) {});
  service.reportScore("board", 42, [](const auto&) {});
  service.reportAchievement("first", 50, [](const auto&) {});
  runLater();
  service.setCategories({{"board", "Board"}});
  service.reset();
  folder.clear();
  return 0;
}
