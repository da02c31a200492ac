#ifndef HOST_FRAMESTATS_H
#define HOST_FRAMESTATS_H

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// Where the time of each frame goes, for "--stats": the parts of the frame add their time to a
// section while the frame runs, and each presented frame closes the frame's account. Off until
// enabled, when adding costs one flag test. Main thread only.
class FrameStats {
 public:
  enum Section {
    SCRIPTS,  // the scripts' frame function, with the drawing calls it makes
    PHYSICS,  // the world's steps
    DRAWING,  // the rest of the frame: clearing, flushing the batches, the GL calls
    FLUSH,    // the GL driver finishing the frame (at the window's swap)
    SECTION_COUNT
  };

  static FrameStats& shared();

  void setEnabled(bool enabled);
  bool isEnabled() const { return m_enabled; }

  void add(Section section, int64_t micros) {
    if (m_enabled) m_current[section] += micros;
  }
  // The whole frame's time: what the sections above do not claim counts as drawing.
  void endFrame(int64_t frameMicros);

  // Per section: the median and the 99th percentile of its time per frame, in milliseconds.
  std::string report() const;
  // When the stats were enabled (as the program read its options) and when the first frame was
  // presented, in microseconds of the steady clock (CLOCK_MONOTONIC, the same for every process),
  // for a start-up benchmark that started the program; empty before the first frame.
  std::string startupReport() const;
  size_t frameCount() const { return m_frames.size(); }

  // Measures a scope into a section.
  class Timer {
   public:
    explicit Timer(Section section) : m_section(section), m_start(std::chrono::steady_clock::now()) {}
    ~Timer() { shared().add(m_section, elapsedMicros(m_start)); }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

   private:
    Section m_section;
    std::chrono::steady_clock::time_point m_start;
  };

  static int64_t elapsedMicros(std::chrono::steady_clock::time_point since);

 private:
  using Account = std::array<int64_t, SECTION_COUNT>;
  bool m_enabled = false;
  std::chrono::steady_clock::time_point m_enabledAt;
  std::chrono::steady_clock::time_point m_firstFrameAt;
  Account m_current{};
  std::vector<Account> m_frames;
};

}  // namespace host

#endif
