#ifndef HOST_TESTS_HOSTTESTSUPPORT_H
#define HOST_TESTS_HOSTTESTSUPPORT_H

// A scratch folder per test, a reader for the screenshots the tests check, a frame to show, a port
// of one's own, run-loop waits, tests run in a process of their own, work run as a user whom
// permissions stop, environment variables for a scope and a capture of the log; the shell tests in
// ve3d share them.

#include <host/Paths.h>
#include <host/RunLoop.h>

#include <gtest/gtest.h>
#include <png.h>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace hosttest {

// The running test's full name, fit for a file name.
inline std::string testFileName() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return name;
}

// The folder of the running test alone (CTest runs tests side by side), as it stands.
inline std::string testFolderPath() {
  return std::string(VE_TEST_WORK_DIR) + "/" + testFileName();
}

// A fresh folder for the running test alone.
inline std::string testFolder() {
  const std::string folder = testFolderPath();
  std::system(("rm -rf '" + folder + "'").c_str());
  host::Paths::makeDirectories(folder);
  return folder;
}

// The application's bundle folder for a scope; the default one after it.
class BundleScope {
 public:
  explicit BundleScope(const std::string& folder) { host::Paths::setBundleDirectory(folder); }
  ~BundleScope() { host::Paths::setBundleDirectory(""); }
  BundleScope(const BundleScope&) = delete;
  BundleScope& operator=(const BundleScope&) = delete;
};

// Makes folder the user data folder, where the browser engine keeps the pages' cookies when it
// starts. The engine keeps a little of its own (salts) under $XDG_DATA_HOME whatever that folder
// is: a test's goes to the folder too.
inline void useUserDataFolder(const std::string& folder) {
  host::Paths::setUserDataDirectory(folder);
  setenv("XDG_DATA_HOME", (folder + "/xdg-data").c_str(), 1);
}

// A fresh folder for the running test alone, made the user data folder.
inline std::string userDataFolder() {
  const std::string folder = testFolder();
  useUserDataFolder(folder);
  return folder;
}

// A PNG file's pixels as RGBA bytes, rows top down.
struct RgbaPicture {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<uint8_t> pixels;
};

// Reads the PNG file at path into picture; a file that does not read fails the running test
// fatally (wrap the call in ASSERT_NO_FATAL_FAILURE).
inline void readPng(const std::string& path, RgbaPicture* picture) {
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
  image.format = PNG_FORMAT_RGBA;
  picture->pixels.resize(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, picture->pixels.data(), 0, nullptr));
  picture->width = image.width;
  picture->height = image.height;
}

// Binds the socket fd to a free port of 127.0.0.1; answers the port, or -1 when it cannot.
inline int bindToFreeLoopbackPort(int fd) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return -1;
  return ntohs(address.sin_port);
}

// A frame of opaque red RGBA pixels, as the game hands the window.
inline std::vector<uint8_t> redFrame(int width, int height) {
  std::vector<uint8_t> frame(size_t(width) * height * 4);
  for (size_t i = 0; i < frame.size(); i += 4) {
    frame[i] = 255;
    frame[i + 3] = 255;
  }
  return frame;
}

// Turns the main loop until done() holds or seconds of real time passed; answers done().
inline bool runUntil(const std::function<bool()>& done, int seconds = 30) {
  host::RunLoop& loop = host::RunLoop::main();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    loop.runPending();
    loop.waitForWork(20 * 1000);
  }
  return done();
}

// The path of the running program's file.
inline std::string programPath() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  return length > 0 ? std::string(path, size_t(length)) : "";
}

// Whether the test program at program passes the (disabled) tests of suite, run as a whole in a
// process of their own with this process's environment, whatever shard this program runs as.
inline bool passesDisabledTests(std::string program, const std::string& suite) {
  std::string filter = "--gtest_filter=" + suite + ".*";
  std::string disabled = "--gtest_also_run_disabled_tests";
  char* argv[] = {program.data(), filter.data(), disabled.data(), nullptr};
  std::vector<char*> environment;
  for (char** variable = environ; *variable; ++variable) {
    if (std::string(*variable).rfind("GTEST_", 0) != 0) environment.push_back(*variable);
  }
  environment.push_back(nullptr);
  pid_t child = 0;
  int status = 0;
  return posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environment.data()) == 0 &&
         waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A user whom permissions stop, as they stop a player (root passes them all): this process's own
// when it is not root, else nobody.
inline uid_t unprivilegedUser() {
  return geteuid() == 0 ? 65534 : geteuid();
}

// A fresh folder that user owns, under the system's folder for temporary files: the tests' own
// folders are their owner's alone, so a file in them is closed to another user whatever its mode.
// Taken away, with what it holds, at the end of the scope; its path is empty when it cannot be made.
class UserFolder {
 public:
  explicit UserFolder(uid_t user) {
    std::string path = (std::filesystem::temp_directory_path() / (testFileName() + "-XXXXXX")).string();
    if (!mkdtemp(path.data())) return;
    if (chown(path.c_str(), user, gid_t(-1)) == 0)
      m_path = path;
    else
      rmdir(path.c_str());
  }
  ~UserFolder() {
    if (!m_path.empty()) std::filesystem::remove_all(m_path);
  }
  UserFolder(const UserFolder&) = delete;
  UserFolder& operator=(const UserFolder&) = delete;
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

// How long answerAsUser waits for the child's answer: minutes, which no test's work takes even on a
// loaded machine, so that only a child that hangs runs out of it.
constexpr std::chrono::seconds CHILD_ANSWER_LIMIT{300};

// Makes this process user alone: it drops root's supplementary groups and takes group before it
// takes user, as once it is user it may change neither. Answers whether every step held.
inline bool becomeUser(uid_t user, gid_t group) {
  if (geteuid() == user) return true;
  return setgroups(0, nullptr) == 0 && setgid(group) == 0 && setuid(user) == 0;
}

// Reads fd to its end into text until deadline; answers whether it came to the end.
inline bool readToEnd(int fd, std::string& text, std::chrono::steady_clock::time_point deadline) {
  char buffer[512];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd readable{fd, POLLIN, 0};
    const int ready = left.count() > 0 ? poll(&readable, 1, int(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got == 0;
    text.append(buffer, size_t(got));
  }
}

// What work answers when run in a child process as user (see unprivilegedUser) with the user's own
// group and no other, so that the work meets the permissions that user meets; the answer comes back
// through a pipe. Nothing where the child cannot become that user; a note, which no test expects,
// where the child ends without an answer (a crash) or gives none within limit (it is then killed).
inline std::optional<std::string> answerAsUser(uid_t user, const std::function<std::string()>& work,
                                               std::chrono::seconds limit = CHILD_ANSWER_LIMIT) {
  const passwd* account = getpwuid(user);
  const gid_t group = account ? account->pw_gid : gid_t(user);
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return "(no pipe to the child: " + std::string(std::strerror(errno)) + ")";
  const pid_t child = fork();
  if (child < 0) {
    const std::string error = std::strerror(errno);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    return "(no child: " + error + ")";
  }
  if (child == 0) {
    close(pipeEnds[0]);
    std::string answer = "-";
    if (becomeUser(user, group)) {
      // Nothing the work throws leaves the child, which would go on with the test program's tests.
      try {
        answer = "+" + work();
      } catch (const std::exception& e) {
        answer = "+(the work threw: " + std::string(e.what()) + ")";
      } catch (...) {
        answer = "+(the work threw)";
      }
    }
    _exit(write(pipeEnds[1], answer.data(), answer.size()) == ssize_t(answer.size()) ? 0 : 1);
  }
  close(pipeEnds[1]);
  std::string answer;
  const bool ended = readToEnd(pipeEnds[0], answer, std::chrono::steady_clock::now() + limit);
  close(pipeEnds[0]);
  if (!ended) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!ended) return "(the child gave no answer within " + std::to_string(limit.count()) + " s; killed)";
  if (answer == "-") return std::nullopt;
  return answer.empty() ? "(the child gave no answer)" : answer.substr(1);
}

// Sets an environment variable for the scope, or takes it away.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedVariable() {
    if (m_old)
      setenv(m_name, m_old->c_str(), 1);
    else
      unsetenv(m_name);
  }

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

// Takes what the process writes to its standard error (host::log's lines among them) into file
// while it lives, so that a test can wait for a line.
class LogCapture {
 public:
  explicit LogCapture(std::string file) : m_file(std::move(file)) {
    std::fflush(stderr);
    m_saved = dup(STDERR_FILENO);
    if (std::FILE* file = std::fopen(m_file.c_str(), "w")) {
      dup2(fileno(file), STDERR_FILENO);
      std::fclose(file);
    }
  }
  ~LogCapture() {
    std::fflush(stderr);
    dup2(m_saved, STDERR_FILENO);
    close(m_saved);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string text() const {
    std::fflush(stderr);
    std::ifstream in(m_file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool contains(const std::string& part) const { return text().find(part) != std::string::npos; }
  // How many times part was written.
  size_t count(const std::string& part) const {
    const std::string all = text();
    size_t found = 0;
    for (size_t at = all.find(part); at != std::string::npos; at = all.find(part, at + part.size())) ++found;
    return found;
  }

 private:
  std::string m_file;
  int m_saved = -1;
};

}  // namespace hosttest

#endif
