#include <host/Application.h>
#include <host/URLOpener.h>

#include "HostTestSupport.h"
#include "IoTestSupport.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(URLOpenerTest, OpensOnlyPlainWebAndMailURLs) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"http://example.com/a?b=c#d", true},
      {"HTTPS://example.com/", true},
      {"mailto:someone@example.com?subject=Hi%20there", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com/", false},
      {"http:", false},
      {"example.com", false},
      {"", false},
      {"http://example.com/ space", false},
      {"http://example.com/\"quoted\"", false},
      {"http://example.com/\n--option", false},
      {"http://example.com/`id`", false},
      {"-http://example.com", false},
  };
  for (const auto& [url, openable] : cases) EXPECT_EQ(host::isOpenableURL(url), openable) << url;
}

TEST(URLOpenerTest, WithoutADisplayTheURLIsOnlyLogged) {
  host::Options options;
  options.headless = true;
  host::Application::shared().applyOptions(options);
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(host::openURL("https://example.com/page"));
  EXPECT_FALSE(host::openURL("file:///etc/passwd"));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("open URL https://example.com/page"), std::string::npos);
  EXPECT_EQ(log.find("/etc/passwd"), std::string::npos);
}

// Sets environment variables while it lives (a null value unsets one), then restores them.
class Environment {
 public:
  explicit Environment(const std::vector<std::pair<const char*, const char*>>& variables) {
    for (const auto& [name, value] : variables) {
      const char* old = std::getenv(name);
      m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      if (value)
        setenv(name, value, 1);
      else
        unsetenv(name);
    }
  }
  ~Environment() {
    for (const auto& [name, value] : m_saved) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// Through the desktop's opener, which scripts/setup-deps installs on a fresh machine: here on a plain
// desktop that knows no handler of web addresses, where the browser (BROWSER) writes down what it
// was given. The display is only named: the program shows nothing.
TEST(URLOpenerTest, AWindowedRunOpensTheURLThroughTheDesktopsOpener) {
  const std::string folder = hosttest::testFolder();
  const std::string browser = folder + "/browser", opened = folder + "/opened";
  std::ofstream(browser) << "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" << opened << "'\n";
  chmod(browser.c_str(), 0755);
  const Environment desktop({{"DISPLAY", ":1000"},
                             {"WAYLAND_DISPLAY", nullptr},
                             {"SDL_VIDEODRIVER", nullptr},
                             {"XDG_CURRENT_DESKTOP", "X-Generic"},
                             {"XDG_CONFIG_HOME", folder.c_str()},
                             {"XDG_CONFIG_DIRS", folder.c_str()},
                             {"XDG_DATA_HOME", folder.c_str()},
                             {"XDG_DATA_DIRS", folder.c_str()},
                             {"BROWSER", browser.c_str()}});
  host::Application::shared().applyOptions(host::Options());
  ASSERT_FALSE(host::Application::shared().isHeadless());
  ::testing::internal::CaptureStderr();
  const bool started = host::openURL("https://example.com/page?a=1&b=2");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(started);
  EXPECT_TRUE(hosttest::waitFor([&] { return iotest::readFile(opened) != ""; }));
  EXPECT_EQ(iotest::readFile(opened), "https://example.com/page?a=1&b=2\n");
}

// The opener is a stand-in on a PATH of its own: it writes down its process id, says as much as
// xdg-open does where it finds no browser (17 lines), and then ends as each case says.
class OpenerStandIn {
 public:
  OpenerStandIn()
      : m_folder(hosttest::testFolder()),
        m_desktop({{"DISPLAY", ":1000"},
                   {"WAYLAND_DISPLAY", nullptr},
                   {"SDL_VIDEODRIVER", nullptr},
                   {"PATH", m_folder.c_str()}}) {
    host::Application::shared().applyOptions(host::Options());
  }

  // The stand-in ending with lastLine; none: no opener on the PATH.
  void write(const char* lastLine) const {
    std::remove(opener().c_str());
    std::remove(pidFile().c_str());
    if (!lastLine) return;
    std::ofstream(opener()) << "#!/bin/sh\n"
                            << "echo $$ > '" << pidFile() << "'\n"
                            << "i=0\n"
                            << "while [ $i -lt 17 ]; do\n"
                            << "  echo \"/usr/bin/xdg-open: 882: browser-$i: not found\" >&2\n"
                            << "  echo \"tried browser-$i\"\n"
                            << "  i=$((i + 1))\n"
                            << "done\n"
                            << lastLine << "\n";
    chmod(opener().c_str(), 0755);
  }

  // The stand-in's process id, once it has written it down; 0 if it does not in time.
  pid_t pid() const {
    std::string written;
    hosttest::waitFor([&] {
      written = iotest::readFile(pidFile());
      return !written.empty() && written.back() == '\n';
    });
    return pid_t(std::atoi(written.c_str()));
  }

 private:
  std::string opener() const { return m_folder + "/xdg-open"; }
  std::string pidFile() const { return m_folder + "/pid"; }

  std::string m_folder;
  Environment m_desktop;
};

// Whether the process is gone, reaped (a zombie would still show in /proc).
bool reaped(pid_t pid) {
  struct stat info;
  return pid > 0 && stat(("/proc/" + std::to_string(pid)).c_str(), &info) != 0;
}

// The answer comes on a later turn and says whether the opener took the URL: xdg-open ends with
// another status than 0 when no program takes it. Nothing the opener writes reaches the program's
// output; where the link was not opened, one line on the log says why, and the opener is reaped.
TEST(URLOpenerTest, AWindowedRunAnswersWhetherTheURLWasOpenedAndLogsWhyNot) {
  const OpenerStandIn standIn;
  ASSERT_FALSE(host::Application::shared().isHeadless());
  const struct {
    const char* name;
    const char* opener;  // the stand-in's last line; none: no opener on the PATH
    const char* url;
    bool opened;
    const char* log;
  } cases[] = {
      {"a program took it", "exit 0", "https://example.com/", true, ""},
      {"no program takes it", "exit 3", "https://example.com/", false,
       "host: the https link was not opened: no program on this desktop opens https links\n"},
      {"no program takes mail", "exit 3", "MAILTO:someone@example.com", false,
       "host: the mailto link was not opened: no program on this desktop opens mailto links\n"},
      {"the program failed", "exit 4", "http://example.com/", false,
       "host: the http link was not opened: the program that opens http links failed\n"},
      {"the opener failed", "exit 1", "http://example.com/", false,
       "host: the http link was not opened: xdg-open ended with status 1\n"},
      {"the opener was killed", "kill -9 $$", "https://example.com/", false,
       "host: the https link was not opened: xdg-open was ended by signal Killed\n"},
      {"no opener", nullptr, "https://example.com/", false,
       "host: the https link was not opened: xdg-open cannot start: No such file or directory\n"},
      {"not a plain URL", "exit 0", "file:///etc/passwd", false,
       "host: refused to open a URL that is not a plain http, https or mailto URL\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    standIn.write(c.opener);
    std::optional<bool> answer;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    host::openURL(c.url, [&](bool opened) { answer = opened; });
    const bool answeredInside = answer.has_value();
    const bool answered = hosttest::runUntil([&] { return answer.has_value(); });
    const std::string log = ::testing::internal::GetCapturedStderr();
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(answeredInside);
    ASSERT_TRUE(answered);
    EXPECT_EQ(*answer, c.opened);
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(output, "");
    if (c.opener && host::isOpenableURL(c.url)) {
      EXPECT_TRUE(reaped(standIn.pid()));
    }
  }
}

// An opener that does not end holds nothing up: the program goes on, and hears of it when it ends.
TEST(URLOpenerTest, AnOpenerThatDoesNotEndHoldsNothingUp) {
  const OpenerStandIn standIn;
  standIn.write("exec /bin/sleep 3600");
  std::optional<bool> answer;
  ::testing::internal::CaptureStderr();
  host::openURL("https://example.com/", [&](bool opened) { answer = opened; });
  const pid_t opener = standIn.pid();
  ASSERT_GT(opener, 0);
  host::RunLoop::main().runPending();
  const bool answeredWhileItRuns = answer.has_value();
  kill(opener, SIGTERM);
  const bool answered = hosttest::runUntil([&] { return answer.has_value(); });
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(answeredWhileItRuns);
  ASSERT_TRUE(answered);
  EXPECT_FALSE(*answer);
  EXPECT_EQ(log, "host: the https link was not opened: xdg-open was ended by signal Terminated\n");
  EXPECT_TRUE(reaped(opener));
}

}  // namespace
