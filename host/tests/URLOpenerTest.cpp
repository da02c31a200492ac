#include <host/Application.h>
#include <host/URLOpener.h>

#include "HostTestSupport.h"
#include "IoTestSupport.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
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

// The answer comes on a later turn and says whether the opener took the URL: xdg-open ends with
// another status than 0 when no program takes it. Here the opener is a stand-in on a PATH of its
// own that ends as each case says.
TEST(URLOpenerTest, AWindowedRunAnswersWhetherTheURLWasOpened) {
  const std::string folder = hosttest::testFolder();
  const std::string opener = folder + "/xdg-open";
  const struct {
    const char* name;
    const char* opener;  // the stand-in's last line; none: no opener on the PATH
    const char* url;
    bool opened;
  } cases[] = {
      {"a program took it", "exit 0", "https://example.com/", true},
      {"no program takes it", "exit 3", "https://example.com/", false},
      {"the program failed", "kill -9 $$", "https://example.com/", false},
      {"no opener", nullptr, "https://example.com/", false},
      {"not a plain URL", "exit 0", "file:///etc/passwd", false},
  };
  const Environment desktop({{"DISPLAY", ":1000"},
                             {"WAYLAND_DISPLAY", nullptr},
                             {"SDL_VIDEODRIVER", nullptr},
                             {"PATH", folder.c_str()}});
  host::Application::shared().applyOptions(host::Options());
  ASSERT_FALSE(host::Application::shared().isHeadless());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(opener.c_str());
    if (c.opener) {
      std::ofstream(opener) << "#!/bin/sh\n" << c.opener << "\n";
      chmod(opener.c_str(), 0755);
    }
    std::optional<bool> answer;
    ::testing::internal::CaptureStderr();
    host::openURL(c.url, [&](bool opened) { answer = opened; });
    ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(answer) << "answered inside the call";
    ASSERT_TRUE(hosttest::runUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, c.opened);
  }
}

}  // namespace
