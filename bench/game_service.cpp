// The game service's start with many boards, as the game starts it: the setup read from the bundle,
// the boards listed, and every board's best score asked for, one question a board. Beside it the
// least any start can do: the two files read once with nlohmann's parser and each board looked up
// in them. With the state read once per change the ratio stays the same however many boards there
// are; read once per question, it grew with their number.
#include "RatioReporter.h"

#include <host/Application.h>
#include <host/GameKit.h>
#include <host/RunLoop.h>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using host::GameKit;

// A board in ten has scores, of three players.
const int SCORED_EVERY = 10;

// A bundle and a user data folder in the temporary folder, the bundle's setup offering boards
// boards and the player's state holding their scores; removed at the end.
struct Folders {
  std::filesystem::path root;
  host::Options options;

  explicit Folders(int boards) {
    std::string pattern = (std::filesystem::temp_directory_path() / "ve-bench-game-service-XXXXXX").string();
    root = mkdtemp(pattern.data());
    std::filesystem::create_directories(root / "bundle");
    std::filesystem::create_directories(root / "user");
    std::string setup = R"({"categories": [)", scores = R"({"scores": {)";
    for (int board = 0; board < boards; ++board) {
      const std::string id = "b" + std::to_string(board);
      setup += (board ? ", [\"" : "[\"") + id + "\", \"L" + std::to_string(board) + "\"]";
      if (board % SCORED_EVERY == 0)
        scores += (board ? ", \"" : "\"") + id + R"(": {"G:1": 120, "G:2": 340, "G:3": 56})";
    }
    std::ofstream(root / "bundle" / GameKit::CONFIGURATION_FILE_NAME) << setup << "]}";
    std::ofstream(root / "user" / GameKit::FILE_NAME) << scores << "}}";
    options.headless = true;
    options.bundleDirectory = (root / "bundle").string();
    options.userDataDirectory = (root / "user").string();
  }
  ~Folders() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
};

void turnUntil(const std::function<bool()>& done) {
  while (!done()) {
    host::RunLoop::main().runPending();
    if (!done()) host::RunLoop::main().waitForWork(1000);
  }
}

// The start: the application takes its options (the service reads its setup and forgets what it
// knew), the player signs in, the boards are listed and each board's best score asked for.
void BM_ServiceStart(benchmark::State& state) {
  const Folders folders(int(state.range(0)));
  GameKit& service = GameKit::shared();
  int64_t answered = 0;
  for (auto _ : state) {
    host::Application::shared().applyOptions(folders.options);
    service.authenticate([](const auto&) {});
    turnUntil([&] { return service.isAuthenticated(); });
    std::vector<std::string> boards;
    service.loadCategories([&](const auto& ids, const auto&, const auto&) { boards = ids; });
    turnUntil([&] { return !boards.empty(); });
    size_t asked = 0;
    for (const std::string& board : boards)
      service.loadScores(board, 1, 1, [&](const GameKit::ScoreRange& range, const auto&) {
        ++asked;
        answered += !range.scores.empty();
      });
    turnUntil([&] { return asked == boards.size(); });
    service.reset();
  }
  if (answered != state.iterations() * ((state.range(0) + SCORED_EVERY - 1) / SCORED_EVERY))
    state.SkipWithError("not every scored board answered with its scores");
}

std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The two files read and parsed once, and each board's scores found and their best taken.
void BM_ParseOnce(benchmark::State& state) {
  const Folders folders(int(state.range(0)));
  int64_t answered = 0;
  for (auto _ : state) {
    const nlohmann::json setup =
        nlohmann::json::parse(readText(folders.root / "bundle" / GameKit::CONFIGURATION_FILE_NAME));
    const nlohmann::json player = nlohmann::json::parse(readText(folders.root / "user" / GameKit::FILE_NAME));
    const nlohmann::json& scores = player["scores"];
    for (const nlohmann::json& board : setup["categories"]) {
      const auto byPlayer = scores.find(board[0].get<std::string>());
      if (byPlayer == scores.end()) continue;
      int64_t best = INT64_MIN;
      for (const nlohmann::json& score : *byPlayer) best = std::max(best, score.get<int64_t>());
      answered += best != INT64_MIN;
    }
  }
  if (answered != state.iterations() * ((state.range(0) + SCORED_EVERY - 1) / SCORED_EVERY))
    state.SkipWithError("not every scored board was found");
}

}  // namespace

int main(int argc, char** argv) {
  // 40,000 boards make a setup of about 1 MB, the most the service reads.
  for (const int boards : {1000, 8000, 40000}) {
    const std::string name = "game_service_start_" + std::to_string(boards) + "_boards";
    bench::RatioReporter::registerSide(name, bench::RatioReporter::ENGINE, BM_ServiceStart)->Arg(boards);
    bench::RatioReporter::registerSide(name, bench::RatioReporter::BASELINE, BM_ParseOnce)->Arg(boards);
  }
  return bench::runBenchmarks(argc, argv, bench::Clock::CPU_TIME,
                              {"--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"});
}
