#include <host/TouchRecording.h>

#include <io/AtomicFile.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

namespace host {

namespace {

const char* const HEADER = "ve-touches 1";
const int MAX_IDENTITY = 64;
const int MAX_FRAME = 100000000;
// Further than this from the view the place is no touch but damage.
const float MAX_COORDINATE = 100000.0f;

const TouchPhase PHASES[] = {TouchPhase::BEGAN, TouchPhase::MOVED, TouchPhase::ENDED, TouchPhase::CANCELLED};

class LineParser {
 public:
  explicit LineParser(std::istream& in) : m_in(in) {}

  TouchRecording parse() {
    std::string line;
    if (!nextLine(line) || line != HEADER) fail(std::string("expected \"") + HEADER + "\"");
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
      recording.touches.push_back(touch(first, words, recording));
    }
  }

 private:
  std::istream& m_in;
  int m_line = 0;
  std::set<int> m_down;

  [[noreturn]] void fail(const std::string& reason) const {
    throw TouchRecordingError("line " + std::to_string(m_line) + ": " + reason);
  }

  // The next line that is neither blank nor a comment, without its line break.
  bool nextLine(std::string& line) {
    while (std::getline(m_in, line)) {
      ++m_line;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const size_t start = line.find_first_not_of(" \t");
      if (start != std::string::npos && line[start] != '#') return true;
    }
    if (m_in.bad()) fail("read error");
    return false;
  }

  long integer(const std::string& word, const char* what, long minimum, long maximum) const {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(word.c_str(), &end, 10);
    if (word.empty() || end != word.c_str() + word.size() || errno || value < minimum || value > maximum)
      fail(std::string("bad ") + what + " \"" + word + "\"");
    return value;
  }

  float coordinate(const std::string& word) const {
    char* end = nullptr;
    const float value = std::strtof(word.c_str(), &end);
    if (word.empty() || end != word.c_str() + word.size() || !std::isfinite(value) ||
        std::fabs(value) > MAX_COORDINATE)
      fail("bad position \"" + word + "\"");
    return value;
  }

  TouchPhase phase(const std::string& word) const {
    for (TouchPhase phase : PHASES) {
      if (word == touchPhaseName(phase)) return phase;
    }
    fail("bad touch phase \"" + word + "\"");
  }

  void expectEnd(std::istringstream& words) const {
    std::string extra;
    if (words >> extra) fail("unexpected \"" + extra + "\"");
  }

  TimedTouch touch(const std::string& frameWord, std::istringstream& words, const TouchRecording& recording) {
    std::string phaseWord, identity, x, y;
    if (!(words >> phaseWord >> identity >> x >> y)) fail("expected FRAME PHASE ID X Y");
    expectEnd(words);
    TimedTouch timed;
    timed.frame = int(integer(frameWord, "frame", 0, MAX_FRAME));
    if (!recording.touches.empty() && timed.frame < recording.touches.back().frame)
      fail("frame " + frameWord + " comes after a later frame");
    timed.phase = phase(phaseWord);
    timed.touch.identity = int(integer(identity, "touch identity", 1, MAX_IDENTITY));
    timed.touch.location = {coordinate(x), coordinate(y)};
    followPhase(timed);
    return timed;
  }

  void followPhase(const TimedTouch& timed) {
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
    if (!recording.touches.empty() && recording.touches.back().frame > frames)
      fail("a touch comes after the last frame");
    return frames;
  }
};

}  // namespace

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
  std::string text = std::string(HEADER) + "\n# frame phase id x y\n";
  char line[128];
  for (const TimedTouch& timed : touches) {
    // Nine significant digits give back the same float.
    std::snprintf(line, sizeof line, "%d %s %d %.9g %.9g\n", timed.frame, touchPhaseName(timed.phase),
                  timed.touch.identity, double(timed.touch.location.x), double(timed.touch.location.y));
    text += line;
  }
  return text + "end " + std::to_string(frames) + "\n";
}

bool TouchRecording::write(const std::string& path) const {
  const std::string bytes = text();
  return io::writeWholeFile(path, bytes.data(), bytes.size());
}

void TouchSession::startReplay(TouchRecording replay) {
  m_replay = std::move(replay);
  m_nextReplayed = 0;
  m_replaying = true;
}

void TouchSession::record(TouchPhase phase, const Touch& touch) {
  if (m_recording) m_recorded.push_back(TimedTouch{m_frames, phase, touch});
}

TouchRecording TouchSession::recorded() const {
  TouchRecording recording;
  recording.touches = m_recorded;
  recording.frames = m_frames;
  return recording;
}

std::vector<TimedTouch> TouchSession::takeDueTouches() {
  std::vector<TimedTouch> due;
  const std::vector<TimedTouch>& touches = m_replay.touches;
  while (m_nextReplayed < touches.size() && touches[m_nextReplayed].frame <= m_frames)
    due.push_back(touches[m_nextReplayed++]);
  return due;
}

}  // namespace host
