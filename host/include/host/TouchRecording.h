#ifndef HOST_TOUCHRECORDING_H
#define HOST_TOUCHRECORDING_H

#include <host/Accelerometer.h>
#include <host/Keys.h>
#include <host/View.h>

#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

namespace host {

// One input as the window handed it to its view (a touch, a key, a turn of the wheel) or a new
// tilt of the device, with the number of frames presented before it: a session's inputs replayed
// at the same frame counts, with the fixed frame step, run the session again frame for frame.
struct TimedInput {
  enum class Kind { TOUCH, KEY, WHEEL, TILT };
  int frame = 0;
  Kind kind = Kind::TOUCH;
  TouchPhase phase = TouchPhase::BEGAN;  // TOUCH
  Touch touch;                           // TOUCH
  Key key = Key::A;                      // KEY
  bool down = false;                     // KEY: pressed, else released
  int steps = 0;                         // WHEEL
  Acceleration tilt;                     // TILT

  static TimedInput ofTouch(TouchPhase phase, const Touch& touch);
  static TimedInput ofKey(Key key, bool down);
  static TimedInput ofWheel(int steps);
  static TimedInput ofTilt(const Acceleration& tilt);
};

// The inputs of a session and the number of frames it presented.
//
// As a file ("--record FILE" writes one, "--replay FILE" reads one), UTF-8 text, one record a line:
//
//   ve-touches 2                      the first line: the format and its version (1 or 2)
//   # ...                             a comment; blank lines are skipped too
//   FRAME PHASE ID X Y                a touch: frames presented before it (0 or more, never
//                                     fewer than the line before), began|moved|ended|cancelled,
//                                     the touch's identity (1 to 64), its place in view points
//   FRAME key down|up NAME            a key pressed or released (names as in host/Keys.h)
//   FRAME wheel STEPS                 the mouse wheel turned (-1000 to 1000, not 0)
//   FRAME tilt X Y Z                  the device's acceleration from then on (-16 to 16 g each)
//   end FRAMES                        the last line: the frames the session presented (1 or more)
//
// Version 1 files hold touches only. A touch must be down (began, and not yet ended or
// cancelled) to move, end or be cancelled, and up to begin; a key must be up to be pressed and
// down to be released. A file without its end line is taken as cut short and refused, and so are a
// line longer than 1 KB and a file longer than 8 MB (messages quote only the start of what they
// refuse).
struct TouchRecording {
  static const int VERSION = 2;
  std::vector<TimedInput> inputs;
  int frames = 0;

  // Throws TouchRecordingError naming the line and what is wrong with it.
  static TouchRecording parse(std::istream& in);
  // Throws TouchRecordingError naming the file (and the line) when it cannot be read or parsed.
  static TouchRecording read(const std::string& path);
  // In the current version.
  std::string text() const;
  // Replaces path whole; false with errno set when that failed.
  bool write(const std::string& path) const;
};

class TouchRecordingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

const char* touchPhaseName(TouchPhase phase);

// The inputs of the running session, counted in presented frames: recorded as the window hands
// them to its view, and, while a recording is replayed, handed out when their frame comes.
class TouchSession {
 public:
  void startRecording() { m_recording = true; }
  bool isRecording() const { return m_recording; }
  // Replayed inputs take the place of the user's from then on.
  void startReplay(TouchRecording replay);
  bool isReplaying() const { return m_replaying; }

  void framePresented() { ++m_frames; }
  int framesPresented() const { return m_frames; }

  // Notes an input handed to the view, at the frames presented so far (when recording).
  void record(TimedInput input);
  // The session so far: its inputs and frames.
  TouchRecording recorded() const;

  // The replayed inputs whose frame has come (the frames presented so far), in order; each
  // only once.
  std::vector<TimedInput> takeDueInputs();

 private:
  bool m_recording = false;
  bool m_replaying = false;
  int m_frames = 0;
  std::vector<TimedInput> m_recorded;
  TouchRecording m_replay;
  size_t m_nextReplayed = 0;
};

}  // namespace host

#endif
