/*
 * Checks how a text message becomes an sms: URI and how that URI reaches the desktop's handler.
 * The URI test compares strings in the test process, while the handler tests call canSend and send
 * in a child process. The child reports back through its exit status and its stderr, which
 * EXPECT_EXIT matches.
 */
#include <host/TextMessages.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "HostTestSupport.h"
#include "SmsHandler.h"

namespace {

using host::TextMessages;

const std::vector<std::string> RECIPIENTS = {"+1 (555) 0100", "555,0199"};
const char* const BODY = "Beat my score & win? 100% \xC3\xA4";
const char* const NOT_SENT = "text message not sent: no program for sms: URIs could be started";

TEST(TextMessagesTest, TheUriHoldsTheRecipientsAndTheBodyPercentEncoded) {
  // Commas between recipients stay bare while one inside a recipient becomes %2C, so "555,0199" is
  // not taken for two; an empty body leaves out "?body=" altogether.
  const struct {
    std::vector<std::string> recipients;
    std::string body;
    std::string uri;
  } cases[] = {
      {RECIPIENTS, BODY,
       "sms:+1%20(555)%200100,555%2C0199?body=Beat%20my%20score%20%26%20win%3F%20100%25%20%C3%A4"},
      {{"+15550100"}, "", "sms:+15550100"},
      {{}, "hi=you/me", "sms:?body=hi%3Dyou%2Fme"},
      {{"a?b#c"}, "line\nnext", "sms:a%3Fb%23c?body=line%0Anext"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.uri, TextMessages::uri(c.recipients, c.body));
}

// Each case asks GIO in a process of its own (SmsHandler.h).
class DesktopSmsHandlerTest : public ::testing::Test {
 protected:
  const std::string m_folder = hosttest::testFolder();
  // Built from m_folder, so it must stay declared after it.
  hosttest::SmsHandler m_handler{m_folder};

  // The threadsafe style starts the test binary anew for each EXPECT_EXIT, so the child repeats
  // the test from its start, install() included.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(DesktopSmsHandlerTest, TheHandlerIsHandedTheMessageWithoutAShell) {
  m_handler.install();
  EXPECT_EXIT(_exit(TextMessages::canSend() ? 0 : 1), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(_exit(TextMessages::send({"+1 (555) 0100", "$(touch pwned)"}, "'; rm -rf ~ `x`") ? 0 : 1),
              ::testing::ExitedWithCode(0), "");
  EXPECT_EQ("sms:+1%20(555)%200100,%24(touch%20pwned)?body=%27%3B%20rm%20-rf%20~%20%60x%60\n",
            m_handler.handed());
}

TEST_F(DesktopSmsHandlerTest, WithoutAHandlerNothingCanBeSentAndTheLogSaysSo) {
  EXPECT_EXIT(_exit(TextMessages::canSend() ? 1 : 0), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(_exit(TextMessages::send(RECIPIENTS, BODY) ? 1 : 0), ::testing::ExitedWithCode(0), NOT_SENT);
}

// The handler was there when the composer opened and is uninstalled before Send.
TEST_F(DesktopSmsHandlerTest, AHandlerWhoseProgramIsGoneFails) {
  m_handler.install();
  const auto sendAfterTheProgramWent = [this] {
    // Part of the exit status, since otherwise the test would also pass where no handler was ever
    // found.
    const bool could = TextMessages::canSend();
    m_handler.removeProgram();
    _exit(could && !TextMessages::send(RECIPIENTS, BODY) ? 0 : 1);
  };
  EXPECT_EXIT(sendAfterTheProgramWent(), ::testing::ExitedWithCode(0), NOT_SENT);
}

}  // namespace
