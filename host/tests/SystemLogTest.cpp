/*
 * Checks which lines reach the log's sink and in what form: the tests log through static SystemLog
 * calls and compare the lines the fixture collected.
 */
#include <host/SystemLog.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::SystemLog;

class SystemLogTest : public ::testing::Test {
 protected:
  std::vector<std::string> m_lines;
  void SetUp() override {
    SystemLog::setSink([this](const std::string& line) { m_lines.push_back(line); });
  }
  void TearDown() override {
    // Sink and switch are static and outlast a test, and the sink's lambda holds this fixture's
    // address, so it must be taken out before the fixture is destroyed.
    SystemLog::setSink(nullptr);
    SystemLog::setPublicApiLogAllowed(true);
  }
};

TEST_F(SystemLogTest, PublicApiLinesFollowTheSwitchAndErrorsAlwaysGo) {
  EXPECT_TRUE(SystemLog::isPublicApiLogAllowed());
  SystemLog::publicApi("postOffer: [offerId 7]");
  SystemLog::setPublicApiLogAllowed(false);
  SystemLog::publicApi("hidden");
  SystemLog::error("Session activation failed - why");
  EXPECT_EQ(m_lines, (std::vector<std::string>{"--> postOffer: [offerId 7]",
                                               "Lumen Error: Session activation failed - why"}));
}

TEST_F(SystemLogTest, SecretsAreMaskedInEveryLine) {
  SystemLog::hideSecret("s3cr3t");
  SystemLog::hideSecret("s3cr3t-and-more");
  SystemLog::hideSecret("");
  SystemLog::publicApi("start secret s3cr3t, again s3cr3ts3cr3t");
  // The longer secret begins with the shorter one, which must not be masked first: that would
  // leave "****-and-more.".
  SystemLog::write("token s3cr3t-and-more.");
  EXPECT_EQ(m_lines, (std::vector<std::string>{"--> start secret ****, again ********", "token ****."}));
}

}  // namespace
