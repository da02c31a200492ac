/*
 * Hands acceleration samples to one delegate from a repeating timer on the main run loop. Each
 * report first refreshes the shared sample from the sensor if a folder is set, then delivers
 * whatever the sample holds. A failed search or reading puts the sample back to its default, so
 * reports go on without a sensor.
 */
#include <host/Accelerometer.h>

#include "IioAccelerometer.h"

#include <host/Clock.h>
#include <host/Log.h>

#include <algorithm>
#include <cmath>

namespace host {

namespace {

// How often a missing sensor is looked for.
const int64_t SEARCH_INTERVAL_MICROS = 1000000;

}  // namespace

Accelerometer& Accelerometer::shared() {
  static Accelerometer accelerometer;
  return accelerometer;
}

Accelerometer::~Accelerometer() = default;

// Ignores from.z and derives z from unit length: x 0.6 and y 0 give z -0.8. With x and y both at 1
// the max() keeps the root's argument from going negative.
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

void Accelerometer::followSensor(const std::string& folder) {
  m_sensorFolder = folder;
  m_sensor.reset();
  m_searched = false;
  m_complained = false;
}

// Clearing the folder comes with it, or the next report could read a sensor over this sample.
void Accelerometer::setSample(const Acceleration& sample) {
  followSensor("");
  m_sample = sample;
}

void Accelerometer::restartReports() {
  RunLoop& loop = RunLoop::main();
  if (m_timer) loop.cancelTimer(m_timer);
  m_timer = 0;
  // Written as a negation so that a NaN interval also leaves the timer off.
  if (!m_delegate || !(m_interval > 0)) return;
  m_timer = loop.addTimer(std::llround(m_interval * 1e6), true, [this] { report(); });
}

void Accelerometer::report() {
  if (!m_sensorFolder.empty()) readSensor();
  if (m_delegate) m_delegate->didAccelerate(m_sample);
}

void Accelerometer::readSensor() {
  if (!m_sensor && !findSensor()) return;
  std::string problem;
  if (const std::optional<Acceleration> sample = m_sensor->read(problem)) {
    m_sample = *sample;
    m_complained = false;
    return;
  }
  complain(problem);
  // With the sensor dropped, later reports search for it again, at most once per search interval.
  m_sensor.reset();
}

bool Accelerometer::findSensor() {
  const int64_t now = Clock::now();
  if (m_searched && now - m_lastSearch < SEARCH_INTERVAL_MICROS) return false;
  m_searched = true;
  m_lastSearch = now;
  std::string problem;
  m_sensor = IioAccelerometer::find(m_sensorFolder, problem);
  if (!m_sensor) complain(problem);
  return m_sensor != nullptr;
}

void Accelerometer::complain(const std::string& problem) {
  m_sample = Acceleration();
  // Logged once per outage: a good reading or a new folder rearms it.
  if (m_complained) return;
  m_complained = true;
  log("accelerometer: %s; the device counts as lying still", problem.c_str());
}

}  // namespace host
