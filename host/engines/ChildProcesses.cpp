#include "ChildProcesses.h"

#include <dirent.h>
#include <unistd.h>
#include <fstream>
#include <string>

namespace host {

namespace {

// The kernel keeps at most this many characters of a program's name.
const size_t NAME_LENGTH = 15;

std::string processFile(int pid, const std::string& name) {
  return "/proc/" + std::to_string(pid) + "/" + name;
}

// The children of pid: the kernel lists each child under the thread that started it.
std::vector<int> children(int pid) {
  std::vector<int> found;
  DIR* tasks = opendir(processFile(pid, "task").c_str());
  if (!tasks) return found;
  while (const dirent* task = readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    std::ifstream list(processFile(pid, std::string("task/") + task->d_name + "/children"));
    for (int child; list >> child;) found.push_back(child);
  }
  closedir(tasks);
  return found;
}

std::string programName(int pid) {
  std::string name;
  std::getline(std::ifstream(processFile(pid, "comm")), name);
  return name;
}

}  // namespace

std::vector<int> descendantProcesses(const char* name) {
  const std::string wanted = std::string(name).substr(0, NAME_LENGTH);
  std::vector<int> found;
  std::vector<int> parents{getpid()};
  while (!parents.empty()) {
    const int parent = parents.back();
    parents.pop_back();
    for (int child : children(parent)) {
      parents.push_back(child);
      if (programName(child) == wanted) found.push_back(child);
    }
  }
  return found;
}

uint64_t residentBytes(int pid) {
  uint64_t size = 0, resident = 0;
  std::ifstream(processFile(pid, "statm")) >> size >> resident;
  return resident * uint64_t(sysconf(_SC_PAGESIZE));
}

}  // namespace host
