// The frame thread against the ways a process ends.
#include <framework/iphone/FrameThread.h>
#include <host/RunLoop.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>

namespace {

int threadCount() {
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return int(std::distance(begin(tasks), end(tasks)));
}

// A static object made after the main run loop and before the frame thread starts: an exit()
// destroys it after anything registered later and before the loop, so its destructor sees
// whether a frame thread is still there while the static objects go.
struct ThreadsAtExit {
  const int before = threadCount();
  ~ThreadsAtExit() {
    if (threadCount() != before) _exit(4);
  }
};

// An exit() from inside a frame (as a library's error handler makes) while the frame thread waits
// for it: the thread ends before the static objects go, the main run loop among them, and the
// process ends with the status given.
TEST(FrameThreadDeathTest, AnExitDuringAFrameEndsTheFrameThreadBeforeStaticObjectsGo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        host::RunLoop& loop = host::RunLoop::main();
        static ThreadsAtExit threadsAtExit;
        int frames = 0;
        framework::FrameThread thread(
            [&] {
              if (++frames == 3) std::exit(3);
            },
            &frames);
        for (;;) {
          loop.waitForWork(1000000);
          loop.runPending();
        }
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
