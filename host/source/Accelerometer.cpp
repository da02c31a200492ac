#include <host/Accelerometer.h>

#include <cmath>

namespace host {

Accelerometer& Accelerometer::shared() {
  static Accelerometer accelerometer;
  return accelerometer;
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
