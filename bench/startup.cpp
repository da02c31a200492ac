// Start-up: from starting a program to its first presented frame, and its resident memory after 60
// frames, headless. The game as built (its web and movie engines and its UI's libraries loaded on
// first use) against the same game with them linked in (ve-game-linked, as the game was built
// before), and a bare SDL program that opens an OpenGL ES window and presents
// (bench/startup/BareWindow.cpp). The three programs take turns, ROUNDS times; each figure is the
// median of its program's runs.
//
// The game's own loading is what it does from reading its options to its first frame beyond what
// the bare program does from the start of main to its first frame; the target is a start-up within
// 1.1 times the bare program's plus that loading.
#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

const int ROUNDS = 15;
const char FRAMES[] = "60";

struct Program {
  const char* name;
  const char* path;
  bool isGame;
};

const Program GAME = {"game", VE_GAME, true};
const Program LINKED_GAME = {"linked_game", VE_GAME_LINKED, true};
const Program BARE = {"bare_window", VE_BARE_WINDOW, false};

// One run: milliseconds from the start to the options (the bare program: its main) and to the
// first presented frame, and the peak resident memory in megabytes.
struct Run {
  double toOptions = 0;
  double toFirstFrame = 0;
  double residentMegabytes = 0;
};

long long steadyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The program's environment: headless, without sound.
std::vector<char*> childEnvironment() {
  static std::vector<std::string> settings = {"SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null"};
  std::vector<char*> environment;
  for (char** variable = environ; *variable; ++variable) environment.push_back(*variable);
  for (std::string& setting : settings) environment.push_back(setting.data());
  environment.push_back(nullptr);
  return environment;
}

Run runOnce(const Program& program) {
  char folder[] = "/tmp/ve-bench-startup.XXXXXX";
  if (!mkdtemp(folder)) throw std::runtime_error("no scratch folder");
  std::vector<std::string> arguments = {program.path};
  if (program.isGame)
    arguments.insert(arguments.end(), {"--bundle", VE_BUNDLE_DIR, "--user-data", folder, "--headless",
                                       "--offline", "--frames", FRAMES, "--stats"});
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  int output[2];
  if (pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> environment = childEnvironment();
  pid_t child = 0;
  const long long started = steadyMicros();
  const int spawned = posix_spawn(&child, program.path, &actions, nullptr, argv.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  close(output[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(output[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  close(output[0]);
  int status = 0;
  rusage usage{};
  if (spawned == 0) wait4(child, &status, 0, &usage);
  std::filesystem::remove_all(folder);
  long long optionsAt = 0, firstFrameAt = 0;
  const size_t line = text.find("start-up (steady clock, us)");
  if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || line == std::string::npos ||
      std::sscanf(text.c_str() + line,
                  "start-up (steady clock, us): options read at %lld, first frame presented at %lld",
                  &optionsAt, &firstFrameAt) != 2)
    throw std::runtime_error(std::string(program.name) + " did not run to its end");
  return {double(optionsAt - started) / 1000, double(firstFrameAt - started) / 1000,
          double(usage.ru_maxrss) / 1024};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The medians of each program's runs, the programs taking turns.
const std::map<std::string, Run>& medians() {
  static const std::map<std::string, Run> figures = [] {
    std::map<std::string, std::array<std::vector<double>, 3>> samples;
    for (int round = 0; round < ROUNDS; ++round) {
      for (const Program* program : {&GAME, &LINKED_GAME, &BARE}) {
        const Run run = runOnce(*program);
        auto& sample = samples[program->name];
        sample[0].push_back(run.toOptions);
        sample[1].push_back(run.toFirstFrame);
        sample[2].push_back(run.residentMegabytes);
      }
    }
    std::map<std::string, Run> result;
    for (const auto& [name, sample] : samples)
      result[name] = {median(sample[0]), median(sample[1]), median(sample[2])};
    return result;
  }();
  return figures;
}

void reportStartUp(benchmark::State& state, const Program& program) {
  try {
    const Run& run = medians().at(program.name);
    for (auto _ : state) state.SetIterationTime(run.toFirstFrame / 1000);
    state.counters["to_options_ms"] = run.toOptions;
    state.counters["loading_ms"] = run.toFirstFrame - run.toOptions;
    state.counters["resident_MB"] = run.residentMegabytes;
    if (!program.isGame) return;
    // Against the bare program plus the game's own loading.
    const Run& bare = medians().at(BARE.name);
    const double ownLoading = (run.toFirstFrame - run.toOptions) - (bare.toFirstFrame - bare.toOptions);
    state.counters["vs_bare_plus_loading"] = run.toFirstFrame / (bare.toFirstFrame + ownLoading);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

void BM_Game(benchmark::State& state) {
  reportStartUp(state, GAME);
}

void BM_LinkedGame(benchmark::State& state) {
  reportStartUp(state, LINKED_GAME);
}

void BM_BareWindow(benchmark::State& state) {
  reportStartUp(state, BARE);
}

}  // namespace

int main(int argc, char** argv) {
  for (auto* side :
       {bench::RatioReporter::registerSide("start_up_to_first_frame", bench::RatioReporter::ENGINE, BM_Game),
        bench::RatioReporter::registerSide("start_up_to_first_frame", bench::RatioReporter::BASELINE,
                                           BM_LinkedGame),
        benchmark::RegisterBenchmark("bare_window_to_first_frame", BM_BareWindow)})
    side->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
  return bench::runBenchmarks(argc, argv, bench::Clock::REAL_TIME);
}
