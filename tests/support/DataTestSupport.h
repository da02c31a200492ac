/*
 * Converts hex and plain text to byte arrays and bytes back to text, and runs a program to its end
 * with its output captured. runProgram spawns the child, waits for it, then reads both output
 * files into a ProgramRun. The file names are fixed, so each run in a folder replaces the last
 * one's output and two runs at once need separate folders.
 */
#ifndef DATATESTSUPPORT_H
#define DATATESTSUPPORT_H

#include "IoTestSupport.h"

#include <lang/Array.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace datatest {

typedef lang::Array<unsigned char> Bytes;

inline Bytes fromHex(const std::string& hex) {
  Bytes bytes;
  // Takes whole pairs only: "0a1" gives the single byte 0x0a. A pair that does not start with a
  // hex digit makes std::stoi throw.
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.add(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

inline Bytes fromText(const std::string& text) {
  Bytes bytes;
  for (char c : text) bytes.add(static_cast<unsigned char>(c));
  return bytes;
}

inline std::string toText(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

using iotest::readFile;

struct ProgramRun {
  int status = -1;  // the exit status; -1 when the program did not start or end normally
  std::string out;
  std::string err;
};

// Runs a program without a shell, its standard output and error caught in files of folder.
inline ProgramRun runProgram(const std::vector<std::string>& args, const std::string& folder) {
  const std::string outPath = folder + "/program.out", errPath = folder + "/program.err";
  std::vector<char*> argv;
  // The pointers refer to the strings in args, which must stay unchanged until the spawn.
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ProgramRun run;
  pid_t pid;
  int status = 0;
  // posix_spawn does not search PATH, so args must start with the program's path. A child killed
  // by a signal fails WIFEXITED and keeps status at -1.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
      waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    run.status = WEXITSTATUS(status);
  posix_spawn_file_actions_destroy(&actions);
  run.out = readFile(outPath);
  run.err = readFile(errPath);
  return run;
}

}  // namespace datatest

#endif
