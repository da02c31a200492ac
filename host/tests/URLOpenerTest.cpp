#include <host/Application.h>
#include <host/URLOpener.h>

#include <gtest/gtest.h>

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

}  // namespace
