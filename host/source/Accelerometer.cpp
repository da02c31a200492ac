#include <host/Accelerometer.h>

#include <algorithm>
#include <cmath>

namespace host {

Accelerometer& Accelerometer::shared() {
  static Accelerometer accelerometer;
  return accelerometer;
}

Acceleration Accelerometer::tilted(const Acceleration& from, double dx, double dy) {
  Acceleration to;
  to.x = std::clamp(from.x + dx, -1.0, 1.0);
  to.y = std::clamp(from.y + dy, -1.0, 1.0);
  to.z = -std::sqrt(std::max(0.0, 1.0 - to.x * to.x - to.y * to.y));
  return to;
}

void Accelerometer::setUpdateInterval(double seconds) {
  m_interval = seconds;
  restartReports();
}

void Accelerometer::setDelegate(AccelerometerDelegate* delegate) {
  m_delegate = delegate;
  restartReports();
}

void Accelerometer::restartReports() {
  RunLoop& loop = RunLoop::main();
  if (m_timer) loop.cancelTimer(m_timer);
  m_timer = 0;
  if (!m_delegate || !(m_interval > 0)) return;
  m_timer = loop.addTimer(std::llround(m_interval * 1e6), true, [this] {
    if (m_delegate) m_delegate->didAccelerate(m_sample);
  });
}

}  // namespace host
