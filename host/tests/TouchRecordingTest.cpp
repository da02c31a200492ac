/*
 * Checks the text format of recorded input and the session that replays and records it. Text goes
 * through TouchRecording::parse, which yields inputs in frame order plus a frame count, or throws
 * a TouchRecordingError whose message the tests compare. Recordings are then written and parsed
 * again to show that nothing is lost, both in memory and through files. The last test drives
 * TouchSession frame by frame, where framePresented() moves the count on between taking or
 * recording inputs.
 */
#include "HostTestSupport.h"

#include <host/TouchRecording.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <streambuf>

namespace {

using namespace host;
using namespace std::string_literals;

TouchRecording parse(const std::string& text) {
  // The stream takes the string by its length, so NUL bytes inside a text reach the parser too.
  std::istringstream in(text);
  return TouchRecording::parse(in);
}

// The message a refused text gives, or "" when it parses.
std::string refusal(const std::string& text) {
  // Only TouchRecordingError is caught; any other exception leaves the helper and fails the
  // calling test.
  try {
    parse(text);
    return "";
  } catch (const TouchRecordingError& e) {
    return e.what();
  }
}

// Three inputs with the last in frame 5, yet 9 frames: a recording may run on after its final
// input.
const char* const TAP = "ve-touches 1\n3 began 1 100 200\n3 moved 1 101.5 -2\n5 ended 1 101.5 -2\nend 9\n";

TEST(TouchRecordingTest, ReadsTouchesInOrderWithTheirFramesPhasesAndPlaces) {
  // Besides plain lines this holds a CRLF ending, a comment, blank lines and an exponent (1e2 is
  // 100). Touch 1 begins again in the frame it ended in, and is still down at the end, which is
  // allowed.
  const TouchRecording recording = parse(
      "ve-touches 1\r\n# a comment\n\n  \n3 began 1 100 200\n3 began 2 0 0\n3 moved 1 101.5 -2\n"
      "4 cancelled 2 0 0\n5 ended 1 1e2 0.25\n5 began 1 7 8\nend 5\n");
  ASSERT_EQ(recording.inputs.size(), 6u);
  EXPECT_EQ(recording.frames, 5);
  const TimedInput& moved = recording.inputs[2];
  EXPECT_EQ(moved.frame, 3);
  EXPECT_EQ(moved.phase, TouchPhase::MOVED);
  EXPECT_EQ(moved.touch.identity, 1);
  EXPECT_FLOAT_EQ(moved.touch.location.x, 101.5f);
  EXPECT_FLOAT_EQ(moved.touch.location.y, -2.0f);
  EXPECT_EQ(recording.inputs[3].phase, TouchPhase::CANCELLED);
  EXPECT_EQ(recording.inputs[4].phase, TouchPhase::ENDED);
  EXPECT_FLOAT_EQ(recording.inputs[4].touch.location.x, 100.0f);
  EXPECT_EQ(parse("ve-touches 1\nend 1\n").inputs.size(), 0u);
}

TEST(TouchRecordingTest, RefusesDamagedOrCutShortFilesNamingTheLine) {
  const struct {
    std::string text;
    // Looked for as a part of the message, so some cases leave out the line number.
    const char* message;
  } bad[] = {
      {"", "line 0: expected \"ve-touches VERSION\""},
      {"ve-touches 3\nend 1\n", "line 1: expected \"ve-touches 1\" or \"ve-touches 2\""},
      {"ve-touches 2 2\nend 1\n", "line 1: unexpected \"2\""},
      {"ve-touches 1\n3 key down BACK\nend 3\n", "line 2: keys, the wheel and tilt need version 2"},
      {"ve-touches 1\n3 wheel 1\nend 3\n", "line 2: keys, the wheel and tilt need version 2"},
      {"ve-touches 2\n3 key down ESCAPE\nend 3\n", "line 2: unknown key \"ESCAPE\""},
      {"ve-touches 2\n3 key pressed BACK\nend 3\n", "line 2: expected FRAME key down|up NAME"},
      {"ve-touches 2\n3 key down BACK extra\nend 3\n", "line 2: unexpected \"extra\""},
      {"ve-touches 2\n3 key up MENU\nend 3\n", "line 2: key MENU is not down"},
      {"ve-touches 2\n3 key down MENU\n4 key down MENU\nend 4\n",
       "line 3: key MENU is pressed while it is down"},
      {"ve-touches 2\n3 wheel 0\nend 3\n", "line 2: a wheel turn of no steps"},
      {"ve-touches 2\n3 wheel 1001\nend 3\n", "line 2: bad wheel steps \"1001\""},
      {"ve-touches 2\n3 wheel\nend 3\n", "line 2: expected FRAME wheel STEPS"},
      {"ve-touches 2\n3 tilt 0 0\nend 3\n", "line 2: expected FRAME tilt X Y Z"},
      {"ve-touches 2\n3 tilt 0 17 0\nend 3\n", "line 2: bad tilt \"17\""},
      {"ve-touches 2\n3 tilt 0 nan 0\nend 3\n", "line 2: bad tilt \"nan\""},
      {"ve-touches 2\n4 wheel 1\nend 3\n", "line 3: an input comes after the last frame"},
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
      {"ve-touches 1\n3 began 1 0 0\nend 2\n", "line 3: an input comes after the last frame"},
      {"ve-touches 1\nend 3 4\n", "line 2: unexpected \"4\""},
      {"ve-touches 1\nend 3\n3 began 1 0 0\n", "line 3: text after the end line"},
      {"ve-touches 1\n3 began 1 0 0\0\nend 3\n"s, "line 2: bad position"},
  };
  // The last case needs its s suffix: it makes a std::string of the literal's full length, where a
  // plain literal would stop at the NUL and be refused for its missing end line instead. A text
  // that parses gives "", in which no expected message is found, so wrongly accepted input fails
  // here too.
  for (const auto& c : bad) {
    const std::string message = refusal(c.text);
    EXPECT_NE(message.find(c.message), std::string::npos) << c.text << " gave: " << message;
  }
}

// A device's endless bytes, as --replay /dev/zero reads them: at most limit bytes of one repeated
// text, so that a reader without bounds ends too (with its whole length in its message).
class RepeatingBuffer : public std::streambuf {
 public:
  // The head is given once, then the unit over and over. The unit must not be empty, or the loop
  // that fills a chunk would never end.
  RepeatingBuffer(std::string head, std::string unit, size_t limit)
      : m_head(std::move(head)), m_unit(std::move(unit)), m_left(limit) {}

 protected:
  // The stream calls this when it has used up the current chunk, so m_chunk can be refilled in
  // place. Chunks are built of whole units, which lets the repetition run on unbroken from one
  // chunk to the next.
  int_type underflow() override {
    if (m_left == 0) return traits_type::eof();
    m_chunk = m_head.empty() ? m_unit : std::move(m_head);
    // A moved-from string has no promised content; clearing it makes the next call start from the
    // unit.
    m_head.clear();
    while (m_chunk.size() < 64 * 1024) m_chunk += m_unit;
    // Cuts only the chunk that would pass the limit, so the subtraction below cannot wrap around.
    m_chunk.resize(std::min(m_chunk.size(), m_left));
    m_left -= m_chunk.size();
    setg(m_chunk.data(), m_chunk.data(), m_chunk.data() + m_chunk.size());
    // to_int_type keeps a byte such as 0xff apart from eof, which a plain conversion of a signed
    // char would not.
    return traits_type::to_int_type(m_chunk[0]);
  }

 private:
  std::string m_head, m_unit, m_chunk;
  size_t m_left;
};

std::string refusalOfEndless(const std::string& head, const std::string& unit) {
  // 64 MB, eight times the 8 MB a file may have, so a bounded reader must refuse long before the
  // bytes run out.
  RepeatingBuffer bytes(head, unit, size_t(64) << 20);
  std::istream in(&bytes);
  try {
    TouchRecording::parse(in);
    return "";
  } catch (const TouchRecordingError& e) {
    return e.what();
  }
}

// A line is at most 1 KB and a file 8 MB; messages quote only the start of what they refuse.
TEST(TouchRecordingTest, LongLinesAndFilesAreRefusedQuotingOnlyTheirStart) {
  std::string zeros;
  for (int i = 0; i < 40; ++i) zeros += "\\x00";
  // The quote holds 40 bytes of the refused text, counted before escaping: 40 NULs become 160
  // characters.
  EXPECT_EQ(refusalOfEndless("", std::string(1, '\0')),
            "line 1: longer than 1024 bytes: \"" + zeros + "...\"");
  // The unit is 28 bytes long, so the 40 quoted ones are one whole unit and the first 12 bytes of
  // the next.
  EXPECT_EQ(refusalOfEndless("ve-touches 2\n", "# a comment that never ends "),
            "line 2: longer than 1024 bytes: \"# a comment that never ends # a comment ...\"");
  EXPECT_EQ(refusal("ve-touches 1\n3 began 1 0 0\x7f\x01\nend 3\n"), "line 2: bad position \"0\\x7f\\x01\"");
  EXPECT_EQ(refusalOfEndless("ve-touches 2\n", "# a comment\n"),
            "line 699051: the file is longer than 8388608 bytes");
  EXPECT_EQ(refusal("ve-touches 1\n3 began 1 0 " + std::string(500, '7') + "\nend 3\n"),
            "line 2: bad position \"7777777777777777777777777777777777777777...\"");
  // With its "# " this is exactly 1024 bytes, the longest line accepted. It is tried with a
  // newline and as the unterminated last line, which also shows that a comment may follow the end
  // line.
  const std::string longestLine = "# " + std::string(1022, '-');
  EXPECT_EQ(parse("ve-touches 1\n" + longestLine + "\nend 3\n").frames, 3);
  EXPECT_EQ(parse("ve-touches 1\nend 3\n" + longestLine).frames, 3);
}

TEST(TouchRecordingTest, VersionTwoReadsKeysTheWheelAndTiltBetweenTouches) {
  const TouchRecording recording = parse(
      "ve-touches 2\n1 began 1 5 5\n1 key down BACK\n2 wheel -3\n2 ended 1 5 5\n3 key up BACK\n"
      "3 tilt -0.75 0.25 -0.5\n4 key down VOLUME_UP\nend 4\n");
  ASSERT_EQ(recording.inputs.size(), 7u);
  EXPECT_EQ(recording.inputs[0].kind, TimedInput::Kind::TOUCH);
  EXPECT_EQ(recording.inputs[1].kind, TimedInput::Kind::KEY);
  EXPECT_EQ(recording.inputs[1].key, Key::BACK);
  EXPECT_TRUE(recording.inputs[1].down);
  EXPECT_EQ(recording.inputs[2].kind, TimedInput::Kind::WHEEL);
  EXPECT_EQ(recording.inputs[2].steps, -3);
  EXPECT_EQ(recording.inputs[2].frame, 2);
  EXPECT_FALSE(recording.inputs[4].down);
  EXPECT_EQ(recording.inputs[5].kind, TimedInput::Kind::TILT);
  EXPECT_EQ(recording.inputs[5].tilt.x, -0.75);
  EXPECT_EQ(recording.inputs[5].tilt.y, 0.25);
  EXPECT_EQ(recording.inputs[5].tilt.z, -0.5);
  // A key may stay down at the end; every name of the table reads back as its key.
  EXPECT_EQ(recording.inputs[6].key, Key::VOLUME_UP);
  // Counts on the keys being numbered from 0 without gaps up to COUNT.
  for (int k = 0; k < int(Key::COUNT); ++k) EXPECT_EQ(keyNamed(keyName(Key(k))), Key(k)) << keyName(Key(k));
}

TEST(TouchRecordingTest, WrittenTextReadsBackTheSameTouches) {
  TouchRecording recording = parse(TAP);
  // Neither value is a short decimal, so text() must write enough digits for the float to read
  // back exactly; hence EXPECT_EQ below and not EXPECT_FLOAT_EQ.
  recording.inputs[0].touch.location = {1.0f / 3.0f, 123456.7f / 10.0f};
  const TouchRecording again = parse(recording.text());
  ASSERT_EQ(again.inputs.size(), recording.inputs.size());
  for (size_t i = 0; i < again.inputs.size(); ++i) {
    EXPECT_EQ(again.inputs[i].frame, recording.inputs[i].frame);
    EXPECT_EQ(again.inputs[i].phase, recording.inputs[i].phase);
    EXPECT_EQ(again.inputs[i].touch.location.x, recording.inputs[i].touch.location.x);
    EXPECT_EQ(again.inputs[i].touch.location.y, recording.inputs[i].touch.location.y);
  }
  EXPECT_EQ(again.frames, 9);

  // Everything else of version 2 too, a tilt to the last bit of its double.
  TouchRecording mixed =
      parse("ve-touches 2\n0 key down SHIFT\n1 wheel 2\n1 key up SHIFT\n2 tilt 0 0 -1\nend 3\n");
  mixed.inputs[3].tilt = {0.1, -1.0 / 3.0, -0.9};
  const std::string text = mixed.text();
  EXPECT_EQ(text.rfind("ve-touches 2\n", 0), 0u) << text;
  // Writing what was read must give the same text again, which covers the keys and the wheel
  // without comparing each field.
  EXPECT_EQ(parse(text).text(), text);
  const TimedInput tilt = parse(text).inputs[3];
  EXPECT_EQ(tilt.tilt.x, 0.1);
  EXPECT_EQ(tilt.tilt.y, -1.0 / 3.0);
}

TEST(TouchRecordingTest, FilesAreReadAndWrittenWholeAndErrorsNameThem) {
  const std::string folder = hosttest::testFolder();
  const std::string path = folder + "/touches.txt";
  ASSERT_TRUE(parse(TAP).write(path));
  EXPECT_EQ(TouchRecording::read(path).inputs.size(), 3u);
  try {
    TouchRecording::read(folder + "/missing.txt");
    FAIL() << "a missing file was read";
  } catch (const TouchRecordingError& e) {
    EXPECT_NE(std::string(e.what()).find("missing.txt: No such file"), std::string::npos) << e.what();
  }
  // The temporary stream empties the old file and closes at the end of this statement, so the cut
  // text is on disk before read() opens it.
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
    // Inputs are taken before the frame is presented, so the first round is frame 0. Frames 0, 2
    // and 4 hold 1, 2 and 2 inputs; the odd ones give none.
    counts.push_back(session.takeDueInputs().size());
    session.framePresented();
  }
  EXPECT_EQ(counts, std::vector<size_t>({1, 0, 2, 0, 2, 0}));

  TouchSession recorder;
  recorder.record(TimedInput::ofTouch(TouchPhase::BEGAN, Touch{1, {1, 2}}));  // not recording: dropped
  recorder.startRecording();
  // Ends frame 0, so what is recorded next belongs to frame 1. Three such calls in all give "end
  // 3".
  recorder.framePresented();
  recorder.record(TimedInput::ofTouch(TouchPhase::BEGAN, Touch{1, {3, 4}}));
  recorder.record(TimedInput::ofKey(Key::MENU, true));
  recorder.framePresented();
  recorder.record(TimedInput::ofTouch(TouchPhase::ENDED, Touch{1, {3, 4}}));
  recorder.record(TimedInput::ofWheel(-1));
  recorder.framePresented();
  const std::string text = recorder.recorded().text();
  // The version line fills offsets 0 to 12, so a search from 14 finds the end of the second line.
  // Both lines are left out of the comparison.
  EXPECT_EQ(text.substr(text.find('\n', 14) + 1),
            "1 began 1 3 4\n1 key down MENU\n2 ended 1 3 4\n2 wheel -1\nend 3\n");
}

}  // namespace
