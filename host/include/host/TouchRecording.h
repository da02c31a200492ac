#ifndef HOST_TOUCHRECORDING_H
#define HOST_TOUCHRECORDING_H

#include <host/View.h>

#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

namespace host {

// One touch as the window handed it to its view, with the number of frames presented before it:
// a session's touches replayed at the same frame counts, with the fixed frame step, run the
// session again frame for frame.
struct TimedTouch {
  int frame = 0;
  TouchPhase phase = TouchPhase::BEGAN;
  Touch touch;
};

// The touches of a session and the number of frames it presented.
//
// As a file ("--record FILE" writes one, "--replay FILE" reads one), UTF-8 text, one record a line:
//
//   ve-touches 1                      the first line: the format and its version
//   # ...                             a comment; blank lines are skipped too
//   FRAME PHASE ID X Y                a touch: frames presented before it (0 or more, never
//                                     fewer than the line before), began|moved|ended|cancelled,
//                                     the touch's identity (1 to 64), its place in view points
//   end FRAMES                        the last line: the frames the session presented (1 or more)
//
// A touch must be down (began, and not yet ended or cancelled) to move, end or be cancelled, and
// up to begin. A file without its end line is taken as cut short and refused.
struct TouchRecording {
  std::vector<TimedTouch> touches;
  int frames = 0;

  // Throws TouchRecordingError naming the line and what is wrong with it.
  static TouchRecording parse(std::istream& in);
  // Throws TouchRecordingError naming the file (and the line) when it cannot be read or parsed.
  static TouchRecording read(const std::string& path);
  std::string text() const;
  // Replaces path whole; false with errno set when that failed.
  bool write(const std::string& path) const;
};

class TouchRecordingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

const char* touchPhaseName(TouchPhase phase);

// The touches of the running session, counted in presented frames: recorded as the window hands
// them to its view, and, while a recording is replayed, handed out when their frame comes.
class TouchSession {
 public:
  void startRecording() { m_recording = true; }
  bool isRecording() const { return m_recording; }
  // Replayed touches take the place of the input from then on.
  void startReplay(TouchRecording replay);
  bool isReplaying() const { return m_replaying; }

  void framePresented() { ++m_frames; }
  int framesPresented() const { return m_frames; }

  // Notes a touch handed to the view, at the frames presented so far (when recording).
  void record(TouchPhase phase, const Touch& touch);
  // The session so far: its touches and frames.
  TouchRecording recorded() const;

  // The replayed touches whose frame has come (the frames presented so far), in order; each
  // only once.
  std::vector<TimedTouch> takeDueTouches();

 private:
  bool m_recording = false;
  bool m_replaying = false;
  int m_frames = 0;
  std::vector<TimedTouch> m_recorded;
  TouchRecording m_replay;
  size_t m_nextReplayed = 0;
};

}  // namespace host

#endif
