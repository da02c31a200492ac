#include <audio/AudioClip.h>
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

#include "AudioTestSupport.h"
#include "DBusTestSupport.h"
#include "HostTestSupport.h"

// The refill thread runs 5 nice levels above the thread that starts the output: it sets the level
// itself where the process may, else RealtimeKit's own daemon on a private system bus is asked for
// it (its authority, polkit, played by python3-dbusmock) beside the refill, else one log line says
// it could not.

namespace {

const audio::AudioConfiguration STEREO16{2, 16, 44100};
const int RAISE = 5;
const char* const NOT_RAISED = "stays at nice level";
// What RealtimeKit's daemon says when the machine does not let it work: it makes itself real-time
// for each request, which a machine may refuse it (a container without the right, no real-time
// budget for its control group).
const char* const DAEMON_CANNOT_WORK = "Failed to make ourselves RT";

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

// The id of the refill thread while it runs at level, else 0.
pid_t refillThreadAt(int level) {
  for (pid_t thread : refillThreads()) {
    if (niceLevel(thread) == level) return thread;
  }
  return 0;
}

// Whether a refill thread comes to run at level within the bound.
bool refillThreadComesTo(int level) {
  return hosttest::waitFor([level] { return refillThreadAt(level) != 0; });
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
    pid_t refill = 0;
    // Raised, or refused with RealtimeKit's reason.
    ASSERT_TRUE(hosttest::waitFor([&] {
      refill = refillThreadAt(m_startingLevel - RAISE);
      return refill != 0 || m_log.contains(NOT_RAISED);
    })) << realtimeKit.daemon->log();
    const std::string daemonLog = realtimeKit.daemon->log();
    if (refill == 0 && daemonLog.find(DAEMON_CANNOT_WORK) != std::string::npos)
      GTEST_SKIP() << "RealtimeKit's daemon cannot work on this machine: " << daemonLog;
    ASSERT_NE(0, refill) << m_log.text() << daemonLog;
    EXPECT_NE(std::string::npos, daemonLog.find("Successfully made thread " + std::to_string(refill) + " "));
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
    EXPECT_TRUE(refillThreadComesTo(m_startingLevel - RAISE));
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

// A bus that does not answer is given up on after the call's bound, with the line.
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

// RealtimeKit is asked beside the refill: the sound plays from the first refill on while the
// question is still open, and a stop does not wait for its answer.
TEST_F(RefillThreadPriority, SoundPlaysAndStopsWhileRealtimeKitIsStillAsked) {
  const int bufferFrames = audio::AudioOutputImpl::bufferBytes(STEREO16) / 4;
  const std::string tone = audiotest::pcm16(std::vector<int16_t>(2 * bufferFrames, 1000));
  const lang::Ptr<audio::AudioClip> clip =
      new audio::AudioClip(nullptr, tone.data(), int(tone.size()), STEREO16);
  lang::Ptr<audiotest::LoopbackDevice> device;
  const audiotest::ScopedDeviceFactory factory([&device] {
    device = new audiotest::LoopbackDevice;
    return lang::Ptr<audio::OpenALDevice>(device.get());
  });
  const NoRightToRaise noRight;
  for (const bool busAnswers : {false, true}) {
    SCOPED_TRACE(busAnswers ? "a RealtimeKit that never answers" : "a system bus that never speaks");
    std::unique_ptr<hosttest::MockService> silentKit;
    if (busAnswers)
      silentKit = std::make_unique<hosttest::MockService>(
          m_bus, m_folder, VE_TEST_DATA_DIR "/silent_realtimekit_mock.py", "org.freedesktop.RealtimeKit1");
    else
      m_bus.pause();
    audio::AudioOutput output(STEREO16);
    output.startOutput();
    output.playClip(clip, 1.0f, true, 0);
    // The question is open: RealtimeKit was asked and stopped, or the bus never connects.
    ASSERT_TRUE(
        hosttest::waitFor([&] { return !silentKit || silentKit->log().find("asked") != std::string::npos; }));
    device->allowFrames(audio::AudioOutputImpl::BUFFER_COUNT * bufferFrames + bufferFrames);
    ASSERT_TRUE(device->awaitRendered());
    // After the silence queued at the start, the tone the first refill mixed.
    EXPECT_NE(0.0f, device->capture().back());
    EXPECT_FALSE(m_log.contains(NOT_RAISED)) << "the sound waited for RealtimeKit";
    output.stopOutput();
    EXPECT_FALSE(m_log.contains(NOT_RAISED)) << "the stop waited for RealtimeKit";
    m_bus.resume();
  }
}

}  // namespace
