/*
 * Keeps an account of the time each frame spends in its sections and formats the result as text.
 * endFrame closes the current account, gives drawing what the other sections did not claim, and
 * stores it. The reports read the stored frames, so both depend on frames having ended while the
 * statistics were enabled.
 */
#include <host/FrameStats.h>

#include <algorithm>
#include <cstdio>

namespace host {

namespace {

// Indexed by section number, so the order must match the section constants.
const char* const SECTION_NAMES[] = {"scripts", "physics", "drawing", "flush"};

// The value below which the given share of the sorted values lies (nearest rank).
int64_t percentile(const std::vector<int64_t>& sorted, double share) {
  // Rounds up by adding just under 1: of 10 values, a share of 0.5 gives 5.999999 and so the 5th,
  // 0.99 gives 10.899999 and so the 10th. The list must not be empty, or the index would wrap
  // below zero.
  const size_t rank = size_t(share * double(sorted.size()) + 0.999999);
  return sorted[std::min(sorted.size(), std::max<size_t>(rank, 1)) - 1];
}

}  // namespace

FrameStats& FrameStats::shared() {
  static FrameStats stats;
  return stats;
}

void FrameStats::setEnabled(bool enabled) {
  m_enabled = enabled;
  if (enabled) m_enabledAt = std::chrono::steady_clock::now();
}

int64_t FrameStats::elapsedMicros(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - since)
      .count();
}

void FrameStats::endFrame(int64_t frameMicros) {
  if (!m_enabled) return;
  int64_t claimed = 0;
  for (int section = 0; section < SECTION_COUNT; ++section) {
    if (section != DRAWING) claimed += m_current[section];
  }
  // A frame of 16000 us with 5000 claimed elsewhere adds 11000 to drawing; if the claims exceed
  // the frame, it adds nothing.
  m_current[DRAWING] += std::max<int64_t>(0, frameMicros - claimed);
  if (m_frames.empty()) m_firstFrameAt = std::chrono::steady_clock::now();
  m_frames.push_back(m_current);
  m_current = Account{};
}

std::string FrameStats::report() const {
  char line[128];
  std::snprintf(line, sizeof line, "frame time over %zu frames (ms): median, 99th percentile\n",
                m_frames.size());
  std::string text = line;
  if (m_frames.empty()) return text;
  std::vector<int64_t> times(m_frames.size());
  for (int section = 0; section < SECTION_COUNT; ++section) {
    // Each section is sorted on its own, so the figures of different rows may come from different
    // frames.
    std::transform(m_frames.begin(), m_frames.end(), times.begin(),
                   [&](const Account& account) { return account[section]; });
    std::sort(times.begin(), times.end());
    std::snprintf(line, sizeof line, "  %-8s %8.3f %8.3f\n", SECTION_NAMES[section],
                  double(percentile(times, 0.5)) / 1000.0, double(percentile(times, 0.99)) / 1000.0);
    text += line;
  }
  return text;
}

std::string FrameStats::startupReport() const {
  if (m_frames.empty()) return "";
  auto micros = [](std::chrono::steady_clock::time_point time) {
    return static_cast<long long>(
        std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count());
  };
  char line[128];
  std::snprintf(line, sizeof line,
                "start-up (steady clock, us): options read at %lld, first frame presented at %lld\n",
                micros(m_enabledAt), micros(m_firstFrameAt));
  return line;
}

}  // namespace host
