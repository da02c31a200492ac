/*
 * Checks how a command line is turned into a host::Options value. The tests hand argument lists to
 * the local parse helper, which adds a program name and calls host::Options::parse, and then
 * compare fields of the result or expect std::invalid_argument. They cover a long line of options,
 * the defaults, options that affect one another, and input that must be refused. The tests share
 * no state, so their order does not matter.
 */
#include <host/Options.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Takes the list by value, so the insertion changes a copy of the caller's. The inserted name
// fills the slot of argv[0]: one argument gives a count of 2. Unlike main's argv, the array has no
// null pointer after its last element, so the count is its sole bound.
host::Options parse(std::vector<const char*> args) {
  args.insert(args.begin(), "program");
  return host::Options::parse(int(args.size()), args.data());
}

TEST(OptionsTest, ReadsEveryOption) {
  const host::Options o = parse({"--bundle",
                                 "/b",
                                 "--user-data",
                                 "/u",
                                 "--headless",
                                 "--frames",
                                 "60",
                                 "--screenshot",
                                 "/tmp/s.png",
                                 "--screen",
                                 "480x320",
                                 "--scale",
                                 "1",
                                 "--system-version",
                                 "3.1",
                                 "--offline",
                                 "--alert-answer",
                                 "Rate Now",
                                 "--photo-library",
                                 "/pictures",
                                 "--text-messages",
                                 "--location",
                                 "-33.5,151.25",
                                 "--game-center-error",
                                 "16",
                                 "--game-center-signed-out",
                                 "--client-log",
                                 "--tilt",
                                 "0.5,-0.25,1",
                                 "--iio-devices",
                                 "/fake/iio",
                                 "--notifications",
                                 "sound",
                                 "--",
                                 "--frames",
                                 "x"});
  // Past "--", arguments belong to the application: the second "--frames" with its "x" lands in
  // applicationArguments, and frames stays 60.
  EXPECT_EQ(o.bundleDirectory, "/b");
  EXPECT_EQ(o.userDataDirectory, "/u");
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.frames, 60);
  EXPECT_EQ(o.screenshotFile, "/tmp/s.png");
  EXPECT_EQ(o.screenWidth, 480);
  EXPECT_EQ(o.screenHeight, 320);
  EXPECT_EQ(o.screenScale, 1);
  EXPECT_EQ(o.systemVersion, "3.1");
  EXPECT_TRUE(o.offline);
  EXPECT_EQ(o.alertAnswer, "Rate Now");
  EXPECT_EQ(o.photoLibrary, "/pictures");
  EXPECT_TRUE(o.textMessages);
  // Latitude comes first, and a value that starts with a minus sign is still read as the value,
  // not as another option.
  EXPECT_EQ(o.location, (host::Location{-33.5, 151.25}));
  EXPECT_EQ(o.gameCenterError, 16);
  EXPECT_TRUE(o.gameCenterSignedOut);
  EXPECT_TRUE(o.clientLog);
  // An ASSERT, since the next line dereferences the optional. Comparing with == is exact here, as
  // -0.25 has an exact binary form.
  ASSERT_TRUE(o.tilt);
  EXPECT_EQ(o.tilt->y, -0.25);
  EXPECT_EQ(o.iioDevicesFolder, "/fake/iio");
  EXPECT_EQ(o.notifications, host::Options::Notifications::SOUND);
  EXPECT_EQ(o.applicationArguments, std::vector<std::string>({"--frames", "x"}));
}

TEST(OptionsTest, TabletIsAPortraitTabletScreenThatLaterOptionsRefine) {
  const host::Options tablet = parse({"--tablet"});
  EXPECT_EQ(tablet.screenWidth, 768);
  EXPECT_EQ(tablet.screenHeight, 1024);
  EXPECT_EQ(tablet.screenScale, 1);
  // The later --scale replaces just the scale of 1 that --tablet brings; the width of 768 stays.
  const host::Options sharp = parse({"--tablet", "--scale", "2"});
  EXPECT_EQ(sharp.screenWidth, 768);
  EXPECT_EQ(sharp.screenScale, 2);
}

TEST(OptionsTest, DefaultsToARetinaScreenOnTheNewestSystem) {
  const host::Options o = parse({});
  EXPECT_EQ(o.screenWidth, 320);
  EXPECT_EQ(o.screenHeight, 480);
  EXPECT_EQ(o.screenScale, 2);
  EXPECT_EQ(o.systemVersion, "4.1");
  EXPECT_FALSE(o.headless);
  EXPECT_FALSE(o.clientLog);
  // Zero can stand for "not given", because "--frames 0" is refused; the same holds for
  // gameCenterError below.
  EXPECT_EQ(o.frames, 0);
  EXPECT_FALSE(o.offline);
  EXPECT_EQ(o.alertAnswer, "");
  EXPECT_EQ(o.photoLibrary, "");
  EXPECT_FALSE(o.textMessages);
  // Location, tilt and notifications are tested for holding no value, which differs from holding a
  // zero or an "off".
  EXPECT_FALSE(o.location);
  EXPECT_FALSE(o.tilt) << "the sensor's";
  EXPECT_EQ(o.iioDevicesFolder, "/sys/bus/iio/devices");
  EXPECT_EQ(o.gameCenterError, 0);
  EXPECT_FALSE(o.gameCenterSignedOut);
  EXPECT_FALSE(o.fixedFrameStep);
  EXPECT_FALSE(o.stats);
  EXPECT_FALSE(o.notifications) << "the user's settings decide";
}

TEST(OptionsTest, NotificationsAreOnOffOrOnWithSound) {
  EXPECT_EQ(parse({"--notifications", "on"}).notifications, host::Options::Notifications::ON);
  EXPECT_EQ(parse({"--notifications", "off"}).notifications, host::Options::Notifications::OFF);
  EXPECT_EQ(parse({"--notifications", "sound"}).notifications, host::Options::Notifications::SOUND);
  // The words are matched by case, so "ON" is refused although "on" is accepted. On failure the
  // size tells a missing value (1) from a bad word (2).
  for (const std::vector<const char*>& bad : std::vector<std::vector<const char*>>{
           {"--notifications"}, {"--notifications", "yes"}, {"--notifications", "ON"}})
    EXPECT_THROW(parse(bad), std::invalid_argument) << bad.size();
}

TEST(OptionsTest, RecordingReplayingAndRunningHeadlessFixTheFrameStep) {
  // Here --screenshot is accepted beside --replay, while RefusesBadOptions expects it to be
  // refused when it stands alone.
  const host::Options replay = parse({"--replay", "/r.txt", "--screenshot", "/s.png", "--stats"});
  EXPECT_EQ(replay.replayFile, "/r.txt");
  EXPECT_TRUE(replay.stats);
  EXPECT_TRUE(replay.fixedFrameStep);
  const host::Options record = parse({"--record", "/w.txt"});
  EXPECT_EQ(record.recordFile, "/w.txt");
  EXPECT_TRUE(record.fixedFrameStep);
  EXPECT_TRUE(parse({"--headless"}).fixedFrameStep);
  EXPECT_FALSE(parse({"--offline"}).fixedFrameStep);
}

TEST(OptionsTest, RefusesBadOptions) {
  // Each list must fail as a whole. "12x" and "1,2x" start with a good number but have characters
  // left over, "0x1" is a width of zero, "51.5" lacks its longitude, and 91 and -180.5 lie just
  // outside the ranges of latitude and longitude.
  const std::vector<std::vector<const char*>> bad = {
      {"--unknown"},          {"--frames"},
      {"--frames", "0"},      {"--frames", "12x"},
      {"--screen", "320"},    {"--screen", "0x1"},
      {"--scale", "-1"},      {"--screenshot", "/tmp/a.png"},
      {"--bundle"},           {"--frames", "-5"},
      {"--screen", "x480"},   {"--alert-answer"},
      {"--photo-library"},    {"--game-center-error", "0"},
      {"--record"},           {"--replay"},
      {"--location"},         {"--location", "51.5"},
      {"--location", "91,0"}, {"--location", "0,-180.5"},
      {"--location", "1,2x"}, {"--location", ",2"},
      {"--iio-devices"},
  };
  for (const auto& args : bad) EXPECT_THROW(parse(args), std::invalid_argument) << args.front();
}

}  // namespace
