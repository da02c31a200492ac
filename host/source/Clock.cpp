#include <host/Clock.h>

#include <chrono>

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

void Clock::install(const Clock* clock) {
  s_installed = clock;
}

bool Clock::isManual() {
  return s_installed.load() != nullptr;
}

}  // namespace host
