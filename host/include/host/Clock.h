#ifndef HOST_CLOCK_H
#define HOST_CLOCK_H

#include <atomic>
#include <cstdint>

namespace host {

// Wall-clock time in microseconds since the epoch. Every timed decision of host/ and of the shell
// reads it through Clock::now(), so that a test can install a clock it moves by hand and never
// sleeps.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual int64_t nowMicros() const = 0;

  // The installed clock's time; the system's clock until install() replaces it.
  static int64_t now();
  // Installs clock (not owned) for the whole process; null restores the system clock.
  static void install(const Clock* clock);
  // Whether a clock other than the system's is installed: real-time waits then only poll.
  static bool isManual();
};

// A time moved by micros (either may be any int64_t), saturating instead of overflowing: a time
// beyond the range stays at its end, the farthest date there is.
int64_t addMicros(int64_t time, int64_t micros);
// seconds as whole microseconds (rounded half away from zero), saturating at the int64_t range;
// NaN gives 0.
int64_t microsFromSeconds(double seconds);

// A clock that stands still until it is told to move.
class ManualClock : public Clock {
 public:
  explicit ManualClock(int64_t startMicros = 0) : m_now(startMicros) {}
  int64_t nowMicros() const override { return m_now; }
  void set(int64_t micros) { m_now = micros; }
  void advance(int64_t micros) { m_now += micros; }

 private:
  std::atomic<int64_t> m_now;
};

// Installs a clock for the lifetime of the scope.
class ScopedClock {
 public:
  explicit ScopedClock(const Clock& clock) { Clock::install(&clock); }
  ~ScopedClock() { Clock::install(nullptr); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;
};

}  // namespace host

#endif
