#ifndef KILLDURINGSAVE_H
#define KILLDURINGSAVE_H

// The kill-during-save trial of a whole-file writer: a child process replaces a file, one version
// by the other, and is killed (SIGKILL) just before one of its system calls, the trial repeated for
// every system call of the rewrite in turn; after each kill the file must hold one of the two
// versions, whole. A killed process changes the file system only through the system calls it made,
// so these kills stand for every moment a kill could land. The ve3d and client tests run it on
// their own writers too.

#include "IoTestSupport.h"

#include <gtest/gtest.h>
#include <io/AtomicFile.h>

#include <dirent.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

namespace savetest {

struct KillTally {
  int kills = 0;
  int keptOld = 0;    // kills after which the file held the version it held before the rewrite
  int tookNew = 0;    // kills after which it held the version being written
  int corrupted = 0;  // kills after which it held anything else (or was missing)
  std::string firstCorruption;
  int leftovers = 0;  // other files the killed writers left in the folder, then removed
};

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
  out << tally.corrupted << " of " << tally.kills << " kills left a damaged file (" << tally.keptOld
      << " the old version, " << tally.tookNew << " the new; first damage: " << tally.firstCorruption << "); "
      << tally.leftovers << " temporary files left by killed writers";
  return out.str();
}

// Exit statuses of the traced child other than a rewrite done.
const int CHILD_UNTRACEABLE = 4;
const int CHILD_REWRITE_THREW = 3;

// A child process that stops, traced by this one, and then calls work and ends (status 0, or
// CHILD_REWRITE_THREW when work throws).
inline pid_t forkTracedChild(const std::function<void()>& work) {
  const pid_t child = fork();
  if (child == 0) {
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(CHILD_UNTRACEABLE);
    raise(SIGSTOP);  // until the parent starts counting system calls
    try {
      work();
    } catch (...) {
      _exit(CHILD_REWRITE_THREW);
    }
    _exit(0);
  }
  return child;
}

// Whether this machine lets a process trace its children (a locked-down container may not).
inline bool childrenCanBeTraced() {
  const pid_t child = forkTracedChild([] {});
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return false;
  if (!WIFSTOPPED(status)) return false;
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  return true;
}

// Runs a child of forkTracedChild from system call to system call and leaves it stopped on entering
// its call number `at` (counted from 0 after its stop), before the call does anything. Answers
// whether it stopped there; when it ended first, *ended holds its wait status.
inline bool stopAtSystemCall(pid_t child, int at, int* ended) {
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) {
    *ended = status;
    return false;
  }
  ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  int entered = 0;
  long deliver = 0;  // a signal the child was sent on its way, passed on
  for (;;) {
    ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(deliver));
    deliver = 0;
    if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) {
      *ended = status;
      return false;
    }
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      deliver = WSTOPSIG(status);
      continue;
    }
    __ptrace_syscall_info info{};
    const bool entering = ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) > 0 &&
                          info.op == PTRACE_SYSCALL_INFO_ENTRY;
    if (entering && entered++ == at) return true;
  }
}

// The same, killing the child where it stopped. Answers whether it was killed there.
inline bool killAtSystemCall(pid_t child, int at, int* ended) {
  if (!stopAtSystemCall(child, at, ended)) return false;
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  return true;
}

// Removes every file of path's folder but path's own; answers how many there were.
inline int removeOtherFiles(const std::string& path) {
  const std::string folder = path.substr(0, path.rfind('/'));
  const std::string name = path.substr(path.rfind('/') + 1);
  int removed = 0;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string other = entry->d_name;
      if (other == "." || other == ".." || other == name) continue;
      ++removed;
      std::remove((folder + "/" + other).c_str());
    }
    closedir(dir);
  }
  return removed;
}

// Kills a child that calls rewrite(path, versions[to]) over versions[1 - to], once before each of
// its system calls in turn, until a rewrite runs whole. Each trial starts from versions[1 - to]
// alone in path's folder: what killed writers left is counted and removed first.
inline void killAtEveryStep(const std::string& path, const std::string (&versions)[2], int to,
                            const std::function<void(const std::string&, const std::string&)>& rewrite,
                            KillTally& tally) {
  const int from = 1 - to;
  // A bound far past any rewrite's system calls, so that a writer that never ends fails the test.
  const int MAX_SYSTEM_CALLS = 1000000;
  for (int at = 0; at < MAX_SYSTEM_CALLS; ++at) {
    if (iotest::readFile(path) != versions[from]) rewrite(path, versions[from]);
    tally.leftovers += removeOtherFiles(path);
    const pid_t child = forkTracedChild([&] { rewrite(path, versions[to]); });
    int ended = 0;
    if (!killAtSystemCall(child, at, &ended)) {
      if (!WIFEXITED(ended) || WEXITSTATUS(ended) != 0)
        ADD_FAILURE() << "the rewriting child failed, wait status " << ended;
      else
        EXPECT_EQ(iotest::readFile(path), versions[to]) << "the writer does not write what it is given";
      return;
    }
    ++tally.kills;
    const bool exists = std::filesystem::exists(path);
    const std::string text = iotest::readFile(path);
    if (exists && text == versions[from]) {
      ++tally.keptOld;
    } else if (exists && text == versions[to]) {
      ++tally.tookNew;
    } else if (tally.corrupted++ == 0) {
      tally.firstCorruption = (exists ? std::to_string(text.size()) + " bytes" : std::string("no file")) +
                              " after a kill before system call " + std::to_string(at) +
                              " of a rewrite to version " + std::to_string(to);
    }
  }
  ADD_FAILURE() << "the rewrite did not end within " << MAX_SYSTEM_CALLS << " system calls";
}

// The whole trial: path (a file alone in its folder) rewritten both ways, killed at every step;
// path holds versions[1] after it.
inline KillTally killDuringRewrites(
    const std::string& path, const std::string (&versions)[2],
    const std::function<void(const std::string&, const std::string&)>& rewrite) {
  KillTally tally;
  killAtEveryStep(path, versions, 0, rewrite, tally);
  killAtEveryStep(path, versions, 1, rewrite, tally);
  tally.leftovers += removeOtherFiles(path);
  return tally;
}

// Checks a trial's tally: no kill damaged the file, and kills landed on both sides of the moment
// the new version took the old one's place.
inline void expectOldOrNewWhole(const KillTally& tally) {
  ::testing::Test::RecordProperty("kill_tally", describe(tally));
  EXPECT_EQ(tally.corrupted, 0) << describe(tally);
  EXPECT_GT(tally.keptOld, 0) << describe(tally);
  EXPECT_GT(tally.tookNew, 0) << describe(tally);
}

const char* const UNTRACEABLE =
    "this machine does not let a process trace its children (ptrace), which the kill trial needs";

}  // namespace savetest

#endif
