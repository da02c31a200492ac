#include "HostTestSupport.h"

#include <host/TouchRecording.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace host;
using namespace std::string_literals;

TouchRecording parse(const std::string& text) {
  std::istringstream in(text);
  return TouchRecording::parse(in);
}

// The message a refused text gives, or "" when it parses.
std::string refusal(const std::string& text) {
  try {
    parse(text);
    return "";
  } catch (const TouchRecordingError& e) {
    return e.what();
  }
}

const char* const TAP = "ve-touches 1\n3 began 1 100 200\n3 moved 1 101.5 -2\n5 ended 1 101.5 -2\nend 9\n";

TEST(TouchRecordingTest, ReadsTouchesInOrderWithTheirFramesPhasesAndPlaces) {
  const TouchRecording recording = parse(
      "ve-touches 1\r\n# a comment\n\n  \n3 began 1 100 200\n3 began 2 0 0\n3 moved 1 101.5 -2\n"
      "4 cancelled 2 0 0\n5 ended 1 1e2 0.25\n5 began 1 7 8\nend 5\n");
  ASSERT_EQ(recording.touches.size(), 6u);
  EXPECT_EQ(recording.frames, 5);
  const TimedTouch& moved = recording.touches[2];
  EXPECT_EQ(moved.frame, 3);
  EXPECT_EQ(moved.phase, TouchPhase::MOVED);
  EXPECT_EQ(moved.touch.identity, 1);
  EXPECT_FLOAT_EQ(moved.touch.location.x, 101.5f);
  EXPECT_FLOAT_EQ(moved.touch.location.y, -2.0f);
  EXPECT_EQ(recording.touches[3].phase, TouchPhase::CANCELLED);
  EXPECT_EQ(recording.touches[4].phase, TouchPhase::ENDED);
  EXPECT_FLOAT_EQ(recording.touches[4].touch.location.x, 100.0f);
  EXPECT_EQ(parse("ve-touches 1\nend 1\n").touches.size(), 0u);
}

TEST(TouchRecordingTest, RefusesDamagedOrCutShortFilesNamingTheLine) {
  const struct {
    std::string text;
    const char* message;
  } bad[] = {
      {"", "line 0: expected \"ve-touches 1\""},
      {"ve-touches 2\nend 1\n", "line 1: expected \"ve-touches 1\""},
      {"ve-touches 1\n3 began 1 100 200\n", "the file ends without its \"end FRAMES\" line"},
      {"ve-touches 1\n3 began 1 100", "line 2: expected FRAME PHASE ID X Y"},
      {"ve-touches 1\n3 began 1 100 200 7\nend 3\n", "line 2: unexpected \"7\""},
      {"ve-touches 1\n3 tapped 1 100 200\nend 3\n", "line 2: bad touch phase \"tapped\""},
      {"ve-touches 1\n-1 began 1 0 0\nend 3\n", "line 2: bad frame \"-1\""},
      {"ve-touches 1\n3x began 1 0 0\nend 3\n", "line 2: bad frame \"3x\""},
      {"ve-touches 1\n99999999999999999999 began 1 0 0\nend 3\n", "bad frame"},
      {"ve-touches 1\n3 began 0 0 0\nend 3\n", "line 2: bad touch identity \"0\""},
      {"ve-touches 1\n3 began 65 0 0\nend 3\n", "bad touch identity \"65\""},
      {"ve-touches 1\n3 began 1 nan 0\nend 3\n", "line 2: bad position \"nan\""},
      {"ve-touches 1\n3 began 1 0 inf\nend 3\n", "bad position \"inf\""},
      {"ve-touches 1\n3 began 1 0 1e30\nend 3\n", "bad position \"1e30\""},
      {"ve-touches 1\n3 began 1 0 2,5\nend 3\n", "bad position \"2,5\""},
      {"ve-touches 1\n3 began 1 0 0\n2 ended 1 0 0\nend 3\n", "line 3: frame 2 comes after a later frame"},
      {"ve-touches 1\n3 moved 1 0 0\nend 3\n", "line 2: touch 1 is not down"},
      {"ve-touches 1\n3 began 1 0 0\n3 ended 1 0 0\n4 ended 1 0 0\nend 4\n", "line 4: touch 1 is not down"},
      {"ve-touches 1\n3 began 1 0 0\n4 began 1 0 0\nend 4\n", "line 3: touch 1 begins while it is down"},
      {"ve-touches 1\n3 began 1 0 0\nend\n", "line 3: expected \"end FRAMES\""},
      {"ve-touches 1\nend 0\n", "line 2: bad frame count \"0\""},
      {"ve-touches 1\n3 began 1 0 0\nend 2\n", "line 3: a touch comes after the last frame"},
      {"ve-touches 1\nend 3 4\n", "line 2: unexpected \"4\""},
      {"ve-touches 1\nend 3\n3 began 1 0 0\n", "line 3: text after the end line"},
      {"ve-touches 1\n3 began 1 0 0\0\nend 3\n"s, "line 2: bad position"},
  };
  for (const auto& c : bad) {
    const std::string message = refusal(c.text);
    EXPECT_NE(message.find(c.message), std::string::npos) << c.text << " gave: " << message;
  }
}

TEST(TouchRecordingTest, WrittenTextReadsBackTheSameTouches) {
  TouchRecording recording = parse(TAP);
  recording.touches[0].touch.location = {1.0f / 3.0f, 123456.7f / 10.0f};
  const TouchRecording again = parse(recording.text());
  ASSERT_EQ(again.touches.size(), recording.touches.size());
  for (size_t i = 0; i < again.touches.size(); ++i) {
    EXPECT_EQ(again.touches[i].frame, recording.touches[i].frame);
    EXPECT_EQ(again.touches[i].phase, recording.touches[i].phase);
    EXPECT_EQ(again.touches[i].touch.location.x, recording.touches[i].touch.location.x);
    EXPECT_EQ(again.touches[i].touch.location.y, recording.touches[i].touch.location.y);
  }
  EXPECT_EQ(again.frames, 9);
}

TEST(TouchRecordingTest, FilesAreReadAndWrittenWholeAndErrorsNameThem) {
  const std::string folder = hosttest::testFolder();
  const std::string path = folder + "/touches.txt";
  ASSERT_TRUE(parse(TAP).write(path));
  EXPECT_EQ(TouchRecording::read(path).touches.size(), 3u);
  try {
    TouchRecording::read(folder + "/missing.txt");
    FAIL() << "a missing file was read";
  } catch (const TouchRecordingError& e) {
    EXPECT_NE(std::string(e.what()).find("missing.txt: No such file"), std::string::npos) << e.what();
  }
  std::ofstream(path) << "ve-touches 1\n3 began 1 0";
  try {
    TouchRecording::read(path);
    FAIL() << "a cut file was read";
  } catch (const TouchRecordingError& e) {
    EXPECT_NE(std::string(e.what()).find("touches.txt: line 2:"), std::string::npos) << e.what();
  }
}

TEST(TouchRecordingTest, SessionHandsOutReplayedTouchesWhenTheirFrameComesAndRecordsWhatItIsGiven) {
  TouchSession session;
  session.startReplay(
      parse("ve-touches 1\n0 began 1 5 5\n2 moved 1 6 6\n2 ended 1 6 6\n4 began 1 0 0\n"
            "4 ended 1 0 0\nend 6\n"));
  EXPECT_TRUE(session.isReplaying());
  std::vector<size_t> counts;
  for (int frame = 0; frame <= 5; ++frame) {
    counts.push_back(session.takeDueTouches().size());
    session.framePresented();
  }
  EXPECT_EQ(counts, std::vector<size_t>({1, 0, 2, 0, 2, 0}));

  TouchSession recorder;
  recorder.record(TouchPhase::BEGAN, Touch{1, {1, 2}});  // not recording: dropped
  recorder.startRecording();
  recorder.framePresented();
  recorder.record(TouchPhase::BEGAN, Touch{1, {3, 4}});
  recorder.framePresented();
  recorder.record(TouchPhase::ENDED, Touch{1, {3, 4}});
  recorder.framePresented();
  EXPECT_EQ(recorder.recorded().text(),
            "ve-touches 1\n# frame phase id x y\n1 began 1 3 4\n2 ended 1 3 4\nend 3\n");
}

}  // namespace
