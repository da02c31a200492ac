#include <host/FrameStats.h>

#include <gtest/gtest.h>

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

}  // namespace
