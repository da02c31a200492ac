#include <host/FrameStats.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

namespace {

using host::FrameStats;

// Frame i (1 to 100) spends i ms in the scripts, 2 ms in physics, 1 ms flushing and 10 ms in all.
TEST(FrameStatsTest, ReportsMedianAndNinetyNinthPercentileWithTheUnclaimedTimeAsDrawing) {
  FrameStats stats;
  stats.add(FrameStats::SCRIPTS, 1000);  // before enabling: not counted
  stats.endFrame(5000);
  EXPECT_EQ(stats.frameCount(), 0u);
  stats.setEnabled(true);
  for (int frame = 1; frame <= 100; ++frame) {
    stats.add(FrameStats::SCRIPTS, frame * 1000);
    stats.add(FrameStats::PHYSICS, 1500);
    stats.add(FrameStats::PHYSICS, 500);
    stats.add(FrameStats::FLUSH, 1000);
    stats.endFrame(10000);
  }
  EXPECT_EQ(stats.report(),
            "frame time over 100 frames (ms): median, 99th percentile\n"
            "  scripts    50.000   99.000\n"
            "  physics     2.000    2.000\n"
            "  drawing     0.000    5.000\n"  // 10 - 2 - 1 - i: 6 ms down to 1 ms, then nothing
            "  flush       1.000    1.000\n");
}

// The start-up line gives the steady clock's time when the stats were enabled and at the end of the
// first frame, not a later one.
TEST(FrameStatsTest, StartUpReportTellsWhenEnabledAndWhenTheFirstFrameEnded) {
  auto now = [] {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  FrameStats stats;
  const long long beforeEnabling = now();
  stats.setEnabled(true);
  EXPECT_EQ(stats.startupReport(), "");
  const long long beforeFirstFrame = now();
  stats.endFrame(1000);
  const long long afterFirstFrame = now();
  stats.endFrame(1000);
  long long enabledAt = 0;
  long long firstFrameAt = 0;
  ASSERT_EQ(std::sscanf(stats.startupReport().c_str(),
                        "start-up (steady clock, us): options read at %lld, first frame presented at %lld\n",
                        &enabledAt, &firstFrameAt),
            2);
  EXPECT_GE(enabledAt, beforeEnabling);
  EXPECT_LE(enabledAt, beforeFirstFrame);
  EXPECT_GE(firstFrameAt, beforeFirstFrame);
  EXPECT_LE(firstFrameAt, afterFirstFrame);
}

}  // namespace
