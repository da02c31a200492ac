#include <audio/AudioOutput.h>
#include <audio/iPhone/AudioOutputImpl.h>

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DBusTestSupport.h"
#include "HostTestSupport.h"

// The refill thread runs 5 nice levels above the thread that starts the output: RealtimeKit's own
// daemon on a private system bus is asked for it (its authority, polkit, played by
// python3-dbusmock), else the thread sets the level itself where the process may, else one log
// line says it could not.

namespace {

const audio::AudioConfiguration STEREO16{2, 16, 44100};
const int RAISE = 5;
const char* const NOT_RAISED = "stays at nice level";

int niceLevel(pid_t thread) {
  return getpriority(PRIO_PROCESS, thread);
}

// The kernel's ids of the threads that carry the refill thread's name: the refill thread and,
// while they live, the threads it starts.
std::vector<pid_t> refillThreads() {
  std::vector<pid_t> named;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    if (name == audio::AudioOutputImpl::REFILL_THREAD_NAME)
      named.push_back(std::stoi(task.path().filename()));
  }
  return named;
}

// The id of the refill thread once it runs at level (0 when it did not within the bound).
pid_t refillThreadAt(int level) {
  pid_t found = 0;
  hosttest::waitFor([&] {
    for (pid_t thread : refillThreads()) {
      if (niceLevel(thread) == level) found = thread;
    }
    return found != 0;
  });
  return found;
}

// Whether a thread of this process may lower its own nice level by RAISE.
bool mayLowerNiceLevels() {
  bool may = false;
  std::thread probe([&] {
    const pid_t self = gettid();
    may = setpriority(PRIO_PROCESS, self, niceLevel(self) - RAISE) == 0;
  });
  probe.join();
  return may;
}

// While it lives the calling thread, and the threads it starts, may not lower nice levels: the
// process is held to RLIMIT_NICE 0 and the thread drops the right to set any level (capabilities
// are each thread's own).
class NoRightToRaise {
 public:
  NoRightToRaise() {
    getrlimit(RLIMIT_NICE, &m_limit);
    const rlimit none{0, m_limit.rlim_max};
    setrlimit(RLIMIT_NICE, &none);
    syscall(SYS_capget, &m_header, m_caps);
    __user_cap_data_struct dropped[2] = {m_caps[0], m_caps[1]};
    dropped[0].effective &= ~(1u << CAP_SYS_NICE);
    syscall(SYS_capset, &m_header, dropped);
  }
  ~NoRightToRaise() {
    syscall(SYS_capset, &m_header, m_caps);
    setrlimit(RLIMIT_NICE, &m_limit);
  }
  NoRightToRaise(const NoRightToRaise&) = delete;
  NoRightToRaise& operator=(const NoRightToRaise&) = delete;

 private:
  rlimit m_limit{};
  __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct m_caps[2]{};
};

// RealtimeKit's daemon (the Debian package's), which grants a thread a nice level once polkit
// allows the action; it runs as root, kept from dropping to its own user or leaving the file system.
struct RealtimeKit {
  std::unique_ptr<hosttest::MockService> polkit;
  std::unique_ptr<hosttest::DaemonService> daemon;

  RealtimeKit(const hosttest::PrivateBus& bus, const std::string& folder, bool allowed)
      : polkit(
            std::make_unique<hosttest::MockService>(bus, folder, "polkitd", "org.freedesktop.PolicyKit1")) {
    if (allowed) {
      const char* actions[] = {"org.freedesktop.RealtimeKit1.acquire-high-priority", nullptr};
      polkit->send("/org/freedesktop/PolicyKit1/Authority", "org.freedesktop.DBus.Mock", "SetAllowed",
                   g_variant_new("(^as)", actions));
    }
    daemon = std::make_unique<hosttest::DaemonService>(
        bus, folder, "org.freedesktop.RealtimeKit1",
        std::vector<std::string>{"/usr/libexec/rtkit-daemon", "--stderr", "--no-canary",
                                 "--no-drop-privileges", "--no-chroot", "--no-limit-resources"});
  }
};

class RefillThreadPriority : public ::testing::Test {
 protected:
  const std::string m_folder = hosttest::testFolder();
  hosttest::PrivateSystemBus m_bus{m_folder};
  hosttest::LogCapture m_log{m_folder + "/stderr"};
  const int m_startingLevel = niceLevel(gettid());

  static bool realtimeKitCanRun() { return geteuid() == 0; }
};

TEST_F(RefillThreadPriority, RealtimeKitRaisesTheRefillThreadFiveLevels) {
  if (!realtimeKitCanRun()) GTEST_SKIP() << "RealtimeKit's daemon runs as root";
  const RealtimeKit realtimeKit(m_bus, m_folder, true);
  const NoRightToRaise noRight;  // only RealtimeKit can raise it
  audio::AudioOutput output(STEREO16);
  for (int start = 1; start <= 2; ++start) {  // each start has a new refill thread
    output.startOutput();
    const pid_t refill = refillThreadAt(m_startingLevel - RAISE);
    ASSERT_NE(0, refill) << realtimeKit.daemon->log();
    EXPECT_NE(std::string::npos,
              realtimeKit.daemon->log().find("Successfully made thread " + std::to_string(refill) + " "));
    output.stopOutput();
  }
  EXPECT_FALSE(m_log.contains(NOT_RAISED));
}

TEST_F(RefillThreadPriority, WithoutRealtimeKitTheThreadLowersItsOwnLevel) {
  if (!mayLowerNiceLevels()) GTEST_SKIP() << "this process may not lower its threads' nice levels";
  for (bool refusing : {false, true}) {
    if (refusing && !realtimeKitCanRun()) continue;
    SCOPED_TRACE(refusing ? "RealtimeKit refuses" : "no RealtimeKit");
    std::unique_ptr<RealtimeKit> realtimeKit;
    if (refusing) realtimeKit = std::make_unique<RealtimeKit>(m_bus, m_folder, false);
    audio::AudioOutput output(STEREO16);
    output.startOutput();
    EXPECT_NE(0, refillThreadAt(m_startingLevel - RAISE));
    output.stopOutput();
  }
  EXPECT_FALSE(m_log.contains(NOT_RAISED));
}

TEST_F(RefillThreadPriority, WhenNeitherCanTheThreadStaysAsItWasWithOneLogLine) {
  const NoRightToRaise noRight;  // and no RealtimeKit on the bus
  audio::AudioOutput output(STEREO16);
  output.startOutput();
  ASSERT_TRUE(hosttest::waitFor([&] { return m_log.contains(NOT_RAISED); }));
  EXPECT_EQ(1u, m_log.count(NOT_RAISED));
  EXPECT_TRUE(m_log.contains("stays at nice level " + std::to_string(m_startingLevel) + ", not " +
                             std::to_string(m_startingLevel - RAISE)))
      << m_log.text();
  const std::vector<pid_t> refill = refillThreads();
  ASSERT_FALSE(refill.empty());
  for (pid_t thread : refill) EXPECT_EQ(m_startingLevel, niceLevel(thread));
  EXPECT_TRUE(output.isStarted());
}

// The thread gives up on a bus that does not answer after the call's bound, so that the output
// still stops.
TEST_F(RefillThreadPriority, ABusThatDoesNotAnswerIsGivenUpOn) {
  const NoRightToRaise noRight;
  audio::AudioOutput output(STEREO16);
  m_bus.pause();
  output.startOutput();
  const bool gaveUp = hosttest::waitFor([&] { return m_log.contains(NOT_RAISED); });
  m_bus.resume();
  EXPECT_TRUE(gaveUp) << "the refill thread still waits for the bus";
  output.stopOutput();
}

}  // namespace
