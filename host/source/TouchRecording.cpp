/*
 * Reads, checks and writes a line-based text form of touches, keys, wheel turns and tilts, each
 * stamped with its frame, and records or replays such input in a session. LineParser builds a
 * TouchRecording from a stream and throws TouchRecordingError at the first line that breaks a
 * rule; TouchRecording::text writes the same form. TouchSession uses one frame counter, m_frames,
 * for both directions: record stamps inputs with it, and takeDueInputs hands out the replayed ones
 * whose frame it has reached.
 */
#include <host/TouchRecording.h>

#include <io/AtomicFile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

namespace host {

namespace {

const char* const FORMAT = "ve-touches";
const int MAX_IDENTITY = 64;
const int MAX_FRAME = 100000000;
// Further than this from the view the place is no touch but damage.
const float MAX_COORDINATE = 100000.0f;
const long MAX_WHEEL_STEPS = 1000;
const double MAX_TILT = 16.0;
// The longest record ("FRAME tilt X Y Z" at seventeen digits) is under a hundred bytes; a line may
// carry a comment besides. A file of the most bytes holds hours of input, at one every frame, and
// its inputs stay far below the memory bound of every reader.
const size_t MAX_LINE_BYTES = 1024;
const int64_t MAX_FILE_BYTES = 8 << 20;
// Of a word or line that is refused, the message quotes this much.
const size_t MAX_QUOTED = 40;

// text in quotes for a message, cut short with "..." after MAX_QUOTED bytes; control bytes (a zero
// byte would end the message) as \xNN.
std::string quoted(const std::string& text) {
  std::string quote = "\"";
  // The limit counts bytes before escaping, so forty control bytes give 160 characters.
  for (size_t i = 0; i < std::min(text.size(), MAX_QUOTED); ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
    // A tab becomes \x09, while bytes from 0x80 up pass unchanged, which keeps UTF-8 text
    // readable.
    quote += byte < 0x20 || byte == 0x7f ? escaped : std::string(1, char(byte));
  }
  return quote + (text.size() > MAX_QUOTED ? "...\"" : "\"");
}

const TouchPhase PHASES[] = {TouchPhase::BEGAN, TouchPhase::MOVED, TouchPhase::ENDED, TouchPhase::CANCELLED};

// Parses a single stream, once: the line number, the byte total and the sets of what is down build
// up from its first line to its last. It expects the format line, then inputs in order of their
// frames, then the end line, after which only blank lines and comments may follow.
class LineParser {
 public:
  explicit LineParser(std::istream& in) : m_in(in) {}

  TouchRecording parse() {
    std::string line;
    if (!nextLine(line)) fail(std::string("expected \"") + FORMAT + " VERSION\"");
    const int version = formatVersion(line);
    TouchRecording recording;
    for (;;) {
      if (!nextLine(line)) fail("the file ends without its \"end FRAMES\" line: cut short?");
      std::istringstream words(line);
      std::string first;
      words >> first;
      if (first == "end") {
        recording.frames = frameCount(words, recording);
        if (nextLine(line)) fail("text after the end line");
        return recording;
      }
      const int frame = int(integer(first, "frame", 0, MAX_FRAME));
      // Inputs may share a frame but not go back. takeDueInputs relies on this order, as it stops
      // at the first input that is not due yet.
      if (!recording.inputs.empty() && frame < recording.inputs.back().frame)
        fail("frame " + first + " comes after a later frame");
      TimedInput input = this->input(words, version);
      input.frame = frame;
      recording.inputs.push_back(input);
    }
  }

 private:
  std::istream& m_in;
  int m_line = 0;
  int64_t m_bytes = 0;
  // Identities of the touches that have begun and not yet ended or been cancelled. Neither this
  // set nor the keys' has to be empty at the end line, so a recording may stop in the middle of a
  // touch.
  std::set<int> m_down;
  std::set<Key> m_keysDown;

  // Being noreturn lets phase end with this call and no return value. m_line counts blank lines
  // and comments too, so the number is the one an editor shows.
  [[noreturn]] void fail(const std::string& reason) const {
    throw TouchRecordingError("line " + std::to_string(m_line) + ": " + reason);
  }

  // The next line that is neither blank nor a comment, without its line break.
  bool nextLine(std::string& line) {
    while (readLine(line)) {
      // Lets files with CR LF line breaks read the same, since getline cuts only at the LF.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const size_t start = line.find_first_not_of(" \t");
      if (start != std::string::npos && line[start] != '#') return true;
    }
    // readLine answers false both at the end and when nothing could be read; the stream's bad
    // state tells the two apart.
    if (m_in.bad()) fail("read error");
    return false;
  }

  // One line of at most MAX_LINE_BYTES, within the file's MAX_FILE_BYTES: a file without line
  // breaks (a device, say) is refused once it has gone past that.
  bool readLine(std::string& line) {
    char buffer[MAX_LINE_BYTES + 1];
    m_in.getline(buffer, sizeof buffer);
    // gcount includes the line break, which getline extracts but does not store. An empty line
    // thus counts 1, and 0 means that nothing was left.
    const std::streamsize count = m_in.gcount();
    if (count == 0) return false;
    ++m_line;
    m_bytes += count;
    if (m_bytes > MAX_FILE_BYTES)
      fail("the file is longer than " + std::to_string(MAX_FILE_BYTES) + " bytes");
    // The last line may lack its break: getline then sets the end state, but no fail state as long
    // as it read something. A fail state without the end means that the buffer was full before a
    // break came.
    const bool lastWithoutBreak = m_in.eof();
    if (m_in.fail() && !lastWithoutBreak)
      fail("longer than " + std::to_string(MAX_LINE_BYTES) +
           " bytes: " + quoted(std::string(buffer, size_t(count))));
    // "abc" with its break counts 4, of which 3 are text; at the end of the file without one it
    // counts 3, all text.
    line.assign(buffer, size_t(count) - (lastWithoutBreak ? 0 : 1));
    return true;
  }

  long integer(const std::string& word, const char* what, long minimum, long maximum) const {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(word.c_str(), &end, 10);
    // end must reach the full size of the word, so "12x" is refused, and so is a word with a zero
    // byte inside, where strtol stops. errno catches numbers too large for a long. The callers
    // narrow the result to int, which their limits make lossless.
    if (word.empty() || end != word.c_str() + word.size() || errno || value < minimum || value > maximum)
      fail(std::string("bad ") + what + " " + quoted(word));
    return value;
  }

  float number(const std::string& word, const char* what, float limit) const {
    char* end = nullptr;
    const float value = std::strtof(word.c_str(), &end);
    // The check for finite values is needed beside the limit, because NaN compares false with any
    // limit. A number too large for a float becomes infinite and is refused here too.
    if (word.empty() || end != word.c_str() + word.size() || !std::isfinite(value) ||
        std::fabs(value) > limit)
      fail(std::string("bad ") + what + " " + quoted(word));
    return value;
  }

  TouchPhase phase(const std::string& word) const {
    // Compares with the names that text writes, so reading and writing cannot drift apart.
    for (TouchPhase phase : PHASES) {
      if (word == touchPhaseName(phase)) return phase;
    }
    fail("bad touch phase " + quoted(word));
  }

  void expectEnd(std::istringstream& words) const {
    std::string extra;
    if (words >> extra) fail("unexpected " + quoted(extra));
  }

  int formatVersion(const std::string& line) const {
    std::istringstream words(line);
    std::string format, version;
    if (!(words >> format >> version) || format != FORMAT || (version != "1" && version != "2"))
      fail(std::string("expected \"") + FORMAT + " 1\" or \"" + FORMAT + " 2\"");
    expectEnd(words);
    return version[0] - '0';
  }

  // Read as double: the replay tilts the device exactly as the recorded session did.
  double component(const std::string& word) const {
    char* end = nullptr;
    const double value = std::strtod(word.c_str(), &end);
    if (word.empty() || end != word.c_str() + word.size() || !std::isfinite(value) ||
        std::fabs(value) > MAX_TILT)
      fail("bad tilt " + quoted(word));
    return value;
  }

  TimedInput input(std::istringstream& words, int version) {
    std::string kind;
    words >> kind;
    if (kind == "key" || kind == "wheel" || kind == "tilt") {
      // Touch lines read alike in both versions, so the version matters only for these three
      // kinds.
      if (version < 2) fail("keys, the wheel and tilt need version 2 of the format");
      TimedInput input = kind == "key" ? key(words) : kind == "wheel" ? wheel(words) : tilt(words);
      expectEnd(words);
      return input;
    }
    // Any other word is taken for a touch phase; if the rest of the line fits a touch, phase
    // refuses a word it does not know.
    return touch(kind, words);
  }

  TimedInput touch(const std::string& phaseWord, std::istringstream& words) {
    std::string identity, x, y;
    if (!(words >> identity >> x >> y)) fail("expected FRAME PHASE ID X Y");
    expectEnd(words);
    Touch touch;
    touch.identity = int(integer(identity, "touch identity", 1, MAX_IDENTITY));
    touch.location = {number(x, "position", MAX_COORDINATE), number(y, "position", MAX_COORDINATE)};
    TimedInput timed = TimedInput::ofTouch(phase(phaseWord), touch);
    // Checked last, so that m_down changes only for a line whose every word was valid.
    followPhase(timed);
    return timed;
  }

  TimedInput key(std::istringstream& words) {
    std::string direction, name;
    if (!(words >> direction >> name) || (direction != "down" && direction != "up"))
      fail("expected FRAME key down|up NAME");
    const std::optional<Key> key = keyNamed(name);
    if (!key) fail("unknown key " + quoted(name));
    const bool down = direction == "down";
    // Presses and releases of a key must alternate. The test is true when the key is already in
    // the state asked for: "up" makes down false, and a key missing from the set gives false on
    // the other side as well.
    if (down == (m_keysDown.count(*key) != 0))
      fail(std::string("key ") + name + (down ? " is pressed while it is down" : " is not down"));
    if (down)
      m_keysDown.insert(*key);
    else
      m_keysDown.erase(*key);
    return TimedInput::ofKey(*key, down);
  }

  TimedInput wheel(std::istringstream& words) const {
    std::string steps;
    if (!(words >> steps)) fail("expected FRAME wheel STEPS");
    const long value = integer(steps, "wheel steps", -MAX_WHEEL_STEPS, MAX_WHEEL_STEPS);
    if (value == 0) fail("a wheel turn of no steps");
    return TimedInput::ofWheel(int(value));
  }

  TimedInput tilt(std::istringstream& words) const {
    std::string x, y, z;
    if (!(words >> x >> y >> z)) fail("expected FRAME tilt X Y Z");
    return TimedInput::ofTilt({component(x), component(y), component(z)});
  }

  // A touch must begin before it moves, ends or is cancelled, and cannot begin twice. Ending or
  // cancelling frees the identity, so it may begin again later, even within the same frame.
  void followPhase(const TimedInput& timed) {
    const bool down = m_down.count(timed.touch.identity) != 0;
    const std::string which = "touch " + std::to_string(timed.touch.identity);
    if (timed.phase == TouchPhase::BEGAN) {
      if (down) fail(which + " begins while it is down");
      m_down.insert(timed.touch.identity);
      return;
    }
    if (!down) fail(which + " is not down");
    if (timed.phase != TouchPhase::MOVED) m_down.erase(timed.touch.identity);
  }

  int frameCount(std::istringstream& words, const TouchRecording& recording) const {
    std::string count;
    if (!(words >> count)) fail("expected \"end FRAMES\"");
    expectEnd(words);
    const int frames = int(integer(count, "frame count", 1, MAX_FRAME));
    // An input on the last frame itself is allowed: after an input at frame 10, "end 10" passes
    // and "end 9" is refused.
    if (!recording.inputs.empty() && recording.inputs.back().frame > frames)
      fail("an input comes after the last frame");
    return frames;
  }
};

}  // namespace

// Leaves kind at its default, which therefore has to be the touch kind. None of the four factories
// sets the frame: LineParser::parse or TouchSession::record stamps it afterwards.
TimedInput TimedInput::ofTouch(TouchPhase phase, const Touch& touch) {
  TimedInput input;
  input.phase = phase;
  input.touch = touch;
  return input;
}

TimedInput TimedInput::ofKey(Key key, bool down) {
  TimedInput input;
  input.kind = Kind::KEY;
  input.key = key;
  input.down = down;
  return input;
}

TimedInput TimedInput::ofWheel(int steps) {
  TimedInput input;
  input.kind = Kind::WHEEL;
  input.steps = steps;
  return input;
}

TimedInput TimedInput::ofTilt(const Acceleration& tilt) {
  TimedInput input;
  input.kind = Kind::TILT;
  input.tilt = tilt;
  return input;
}

// The names are words of the file format as well as text for messages: changing one makes
// recordings that hold the old word unreadable.
const char* touchPhaseName(TouchPhase phase) {
  switch (phase) {
    case TouchPhase::BEGAN:
      return "began";
    case TouchPhase::MOVED:
      return "moved";
    case TouchPhase::ENDED:
      return "ended";
    case TouchPhase::CANCELLED:
      return "cancelled";
  }
  return "?";
}

TouchRecording TouchRecording::parse(std::istream& in) {
  return LineParser(in).parse();
}

TouchRecording TouchRecording::read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw TouchRecordingError(path + ": " + std::strerror(errno));
  try {
    return parse(in);
  } catch (const TouchRecordingError& e) {
    throw TouchRecordingError(path + ": " + e.what());
  }
}

std::string TouchRecording::text() const {
  std::string text =
      std::string(FORMAT) + " " + std::to_string(VERSION) +
      "\n# frame phase id x y | frame key down|up name | frame wheel steps | frame tilt x y z\n";
  char line[160];
  for (const TimedInput& input : inputs) {
    // Nine significant digits give back the same float.
    switch (input.kind) {
      case TimedInput::Kind::TOUCH:
        std::snprintf(line, sizeof line, "%d %s %d %.9g %.9g\n", input.frame, touchPhaseName(input.phase),
                      input.touch.identity, double(input.touch.location.x), double(input.touch.location.y));
        break;
      case TimedInput::Kind::KEY:
        std::snprintf(line, sizeof line, "%d key %s %s\n", input.frame, input.down ? "down" : "up",
                      keyName(input.key));
        break;
      case TimedInput::Kind::WHEEL:
        std::snprintf(line, sizeof line, "%d wheel %d\n", input.frame, input.steps);
        break;
      case TimedInput::Kind::TILT:
        // Seventeen significant digits give back the same double.
        std::snprintf(line, sizeof line, "%d tilt %.17g %.17g %.17g\n", input.frame, input.tilt.x,
                      input.tilt.y, input.tilt.z);
        break;
    }
    text += line;
  }
  return text + "end " + std::to_string(frames) + "\n";
}

bool TouchRecording::write(const std::string& path) const {
  const std::string bytes = text();
  return io::writeWholeFile(path, bytes.data(), bytes.size());
}

// Rewinds to the first input but leaves m_frames alone. If the session is already at frame 50, the
// next takeDueInputs hands out all inputs up to frame 50 at once.
void TouchSession::startReplay(TouchRecording replay) {
  m_replay = std::move(replay);
  m_nextReplayed = 0;
  m_replaying = true;
}

void TouchSession::record(TimedInput input) {
  if (!m_recording) return;
  // input is a copy, so the caller's own keeps its frame; whatever frame it came with is replaced
  // by the session's.
  input.frame = m_frames;
  m_recorded.push_back(input);
}

TouchRecording TouchSession::recorded() const {
  TouchRecording recording;
  // Copied rather than moved out, so the session can go on recording afterwards.
  recording.inputs = m_recorded;
  recording.frames = m_frames;
  return recording;
}

std::vector<TimedInput> TouchSession::takeDueInputs() {
  std::vector<TimedInput> due;
  const std::vector<TimedInput>& inputs = m_replay.inputs;
  // Hands out each input once, in order. Comparing with <= keeps inputs of frames at which nobody
  // asked: a call at frame 5 after one at frame 3 gets those of frames 4 and 5.
  while (m_nextReplayed < inputs.size() && inputs[m_nextReplayed].frame <= m_frames)
    due.push_back(inputs[m_nextReplayed++]);
  return due;
}

}  // namespace host
