#ifndef BENCH_SCRATCHGAME_H
#define BENCH_SCRATCHGAME_H

// The game benchmarks' game: a GameApp on a scratch bundle of packed data files in a folder of its
// own, with the user's folders and documents beside it; the folder goes with the object.

#include "NullOSInterface.h"

#include <GameApp.h>
#include <GameLua.h>
#include <GameSettings.h>
#include <data_packer.h>

#include <framework/App.h>
#include <gr/Context.h>
#include <host/Paths.h>
#include <host/UserDefaults.h>
#include <io/AppDataInputStream.h>
#include <io/AppDataOutputStream.h>
#include <io/ByteArrayInputStream.h>
#include <lang/Array.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace bench {

class ScratchGame {
 public:
  const std::filesystem::path folder;
  const std::filesystem::path data;  // the bundle's data folder
  const lang::Array<unsigned char> key = GameSettings().contentKey();

  // name tells the scratch folders of the benchmarks apart; the game reads the bundle in bundle,
  // by default one of its own in the scratch folder that pack() fills.
  explicit ScratchGame(const std::string& name, const std::filesystem::path& bundle = {})
      : folder(makeFolder(name)), data((bundle.empty() ? folder / "bundle" : bundle) / "data_iphone") {
    std::filesystem::create_directories(folder / "Documents");
    host::Paths::setUserDataDirectory((folder / "user").string());
    host::UserDefaults::setStandardFile((folder / "user" / "defaults.txt").string());
    io::AppDataInputStream::setRootPath((folder / "Documents").c_str());
    io::AppDataOutputStream::setRootPath((folder / "Documents").c_str());
    m_os.dataPath = data.parent_path().string().c_str();
  }
  ~ScratchGame() {
    m_app.reset();
    std::filesystem::remove_all(folder);
  }
  ScratchGame(const ScratchGame&) = delete;
  ScratchGame& operator=(const ScratchGame&) = delete;

  // Packs text as the data file name (a path below the data folder) under the content key.
  void pack(const std::string& name, const std::string& text) {
    std::filesystem::create_directories((data / name).parent_path());
    datapack::writeFileAtomically((data / name).string(),
                                  datapack::pack(std::filesystem::path(name).filename(), text, key));
  }
  // Starts the game on context once its data files are packed.
  void start(gr::Context* context) {
    framework::App::Configuration config;
    framework::configure(config, m_os);
    m_app = std::make_unique<GameApp>(context, &m_os);
  }
  GameApp& app() { return *m_app; }
  GameLua& scripts() { return *m_app->getGameLua(); }
  // Runs a chunk of script in the game's environment.
  void run(const std::string& chunk) {
    io::ByteArrayInputStream in(chunk.data(), int(chunk.size()));
    scripts().luaState()->compile(&in, int(chunk.size()), "bench", &scripts());
  }

 private:
  grtest::NullOSInterface m_os;
  std::unique_ptr<GameApp> m_app;

  static std::filesystem::path makeFolder(const std::string& name) {
    std::string pattern = "/tmp/ve-bench-" + name + "-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("Cannot make the scratch folder " + pattern);
    return pattern;
  }
};

}  // namespace bench

#endif
