#ifndef KILLDURINGSAVE_H
#define KILLDURINGSAVE_H

// The kill-during-save trial of a whole-file writer: a child process rewrites one file over and
// over, alternating between two versions, and is killed (SIGKILL) at a random moment; after each
// kill the file must hold one of the two versions, whole. The ve3d tests run it on the Lua table
// writer too.

#include <gtest/gtest.h>
#include <io/AtomicFile.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>

namespace savetest {

struct KillTally {
  int trials = 0;
  int oldOrNew[2] = {0, 0};  // kills after which the file held versions[0], versions[1]
  int corrupted = 0;         // kills after which it held anything else (or was missing)
  std::string firstCorruption;
  int leftovers = 0;  // other files the killed writers left in the folder, then removed
};

inline std::string fileText(const std::string& path, bool* exists = nullptr) {
  std::ifstream in(path, std::ios::binary);
  if (exists) *exists = bool(in);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What a writer killed midway leaves: a child process starts replacing path whole with text, writes
// it out and ends without committing. Answers whether the child did so.
inline bool abandonWholeWrite(const std::string& path, const std::string& text) {
  const pid_t child = fork();
  if (child == 0) {
    io::AtomicFile file;
    FILE* out = file.open(path);
    _exit(out && fputs(text.c_str(), out) >= 0 && fflush(out) == 0 ? 0 : 1);  // no destructor runs
  }
  int status = -1;
  return child > 0 && waitpid(child, &status, 0) == child && status == 0;
}

inline std::string describe(const KillTally& tally) {
  std::ostringstream out;
  out << tally.corrupted << " of " << tally.trials << " kills left a damaged file (" << tally.oldOrNew[0]
      << " first version, " << tally.oldOrNew[1] << " second; first damage: " << tally.firstCorruption
      << "); " << tally.leftovers << " temporary files left by killed writers";
  return out.str();
}

// Puts a version into path (a file alone in its folder), then runs up to trials kills of a child
// that calls rewrite(path, versions[...]) in a loop, alternating, and tells the parent of each
// rewrite done. Each child is killed after 0, 1 or 2 rewrites (at random) and a random time within
// one more (as long as a rewrite takes on the parent), so that the kills land on both sides of
// every step of a rewrite, and both versions are seen. Past budget (a slow disk) the trials stop
// once a third of them ran. A rewrite that throws ends the child with status 3, which fails the
// test.
inline KillTally killDuringRewrites(
    const std::string& path, const std::string (&versions)[2], int trials,
    const std::function<void(const std::string&, const std::string&)>& rewrite,
    std::chrono::milliseconds budget = std::chrono::milliseconds(2500)) {
  using Clock = std::chrono::steady_clock;
  KillTally tally;
  rewrite(path, versions[1]);
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < 4; ++i) rewrite(path, versions[i % 2]);
  const auto period = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start) / 4;
  EXPECT_EQ(fileText(path), versions[1]) << "the writer does not write what it is given";

  const unsigned seed = std::random_device()();
  ::testing::Test::RecordProperty("kill_seed", std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> rewritesBeforeKill(0, 2);
  std::uniform_int_distribution<long> delay(0, period.count() + 20);
  int current = 1;  // the version on the file
  const Clock::time_point end = Clock::now() + budget;
  for (int trial = 0; trial < trials && (trial < trials / 3 || Clock::now() < end); ++trial) {
    int ready[2];
    if (pipe(ready) != 0) {
      ADD_FAILURE() << "no pipe";
      break;
    }
    const pid_t child = fork();
    if (child == 0) {
      close(ready[0]);
      const ssize_t told = write(ready[1], "r", 1);
      (void)told;
      try {
        for (int next = 1 - current;; next = 1 - next) {
          rewrite(path, versions[next]);
          const ssize_t toldDone = write(ready[1], "d", 1);
          (void)toldDone;
        }
      } catch (...) {
        _exit(3);
      }
    }
    close(ready[1]);
    char byte;
    for (int heard = rewritesBeforeKill(random) + 1; heard > 0; --heard) {
      if (read(ready[0], &byte, 1) != 1) break;  // the child ended early: the status check tells
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    kill(child, SIGKILL);
    close(ready[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFSIGNALED(status)) ADD_FAILURE() << "the writing child ended by itself, status " << status;
    ++tally.trials;
    bool exists = false;
    const std::string text = fileText(path, &exists);
    if (exists && text == versions[0]) {
      current = 0;
      ++tally.oldOrNew[0];
    } else if (exists && text == versions[1]) {
      current = 1;
      ++tally.oldOrNew[1];
    } else {
      if (tally.corrupted++ == 0)
        tally.firstCorruption = exists ? std::to_string(text.size()) + " bytes" : std::string("no file");
      rewrite(path, versions[current]);  // the next trial starts from a whole version again
    }
  }

  // Writers killed before renaming leave their temporary files: count them and clear the folder.
  const std::string folder = path.substr(0, path.rfind('/'));
  const std::string name = path.substr(path.rfind('/') + 1);
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string other = entry->d_name;
      if (other == "." || other == ".." || other == name) continue;
      ++tally.leftovers;
      std::remove((folder + "/" + other).c_str());
    }
    closedir(dir);
  }
  return tally;
}

}  // namespace savetest

#endif
