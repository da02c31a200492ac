/*
 * Gives the time in microseconds from the system clock, or from another clock while one is
 * installed through an atomic pointer, and turns seconds into microseconds held within int64_t.
 */
#include <host/Clock.h>

#include <lang/Integer.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace host {

namespace {

class SystemClock : public Clock {
 public:
  int64_t nowMicros() const override {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
  }
};

const SystemClock s_systemClock;
std::atomic<const Clock*> s_installed{nullptr};

}  // namespace

int64_t Clock::now() {
  const Clock* clock = s_installed.load();
  return (clock ? clock : &s_systemClock)->nowMicros();
}

// The clock is not owned and must live for as long as it is installed; null brings the system's
// back.
void Clock::install(const Clock* clock) {
  s_installed = clock;
}

bool Clock::isManual() {
  return s_installed.load() != nullptr;
}

int64_t addMicros(int64_t time, int64_t micros) {
  return lang::Integer::addSaturating(time, micros);
}

int64_t microsFromSeconds(double seconds) {
  if (std::isnan(seconds)) return 0;
  const double micros = std::round(seconds * 1e6);
  // 2^63, the first value past the range; its negative is the range's first.
  const double END = 9223372036854775808.0;
  // Casting a double outside int64_t's range is undefined, so both ends are caught first; -2^63
  // itself fits and is cast.
  if (micros >= END) return std::numeric_limits<int64_t>::max();
  if (micros < -END) return std::numeric_limits<int64_t>::min();
  return int64_t(micros);
}

}  // namespace host
