#include "IioAccelerometer.h"

#include <io/RegularFile.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace host {

namespace {

const double STANDARD_GRAVITY = 9.80665;  // m/s^2
// A reading past this on an axis is nonsense: twice the widest range of a phone's or tablet's
// accelerometer (16 g), far beyond what a hand does to one.
const double MAX_G = 32;
const char* const AXES[] = {"x", "y", "z"};
const char DEVICE_PREFIX[] = "iio:device";
const char DISPLAY_LABEL[] = "accel-display";
// Where the kernel may put a device's mount matrix, the accelerometer's own first.
const char* const MOUNT_MATRIX_FILES[] = {"in_accel_mount_matrix", "mount_matrix", "in_mount_matrix"};

// The kernel's attribute files hold at most a page; a larger file is nothing of the kernel's.
const size_t MAX_ATTRIBUTE_BYTES = 4096;

// The text of a small sysfs file (they hold a line each), or why not, with the path. A folder given
// with --iio-devices may hold anything: what is no regular file is refused without waiting on it.
io::ReadResult<std::string> readText(const std::string& path) {
  io::ReadResult<std::string> read = io::readRegularFile(path, MAX_ATTRIBUTE_BYTES);
  if (!read.value) read.whyNot = path + ": " + read.whyNot;
  return read;
}

bool isBlank(const char* text) {
  while (*text == ' ' || *text == '\t' || *text == '\n') ++text;
  return *text == '\0';
}

// A finite number at text, followed by nothing or by separator.
bool scanNumber(const char*& text, char separator, double& value) {
  char* end = nullptr;
  const double number = std::strtod(text, &end);
  if (end == text || !std::isfinite(number)) return false;
  while (*end == ' ' || *end == '\t') ++end;
  if (separator != '\0') {
    if (*end != separator) return false;
    ++end;
  } else if (!isBlank(end)) {
    return false;
  }
  value = number;
  text = end;
  return true;
}

// A file holding one number. A missing file leaves value as it is when it may be missing.
bool readNumber(const std::string& path, bool mayBeMissing, double& value, std::string& problem) {
  const io::ReadResult<std::string> text = readText(path);
  if (text.failure == io::ReadFailure::MISSING && mayBeMissing) return true;
  if (!text.value) {
    problem = text.whyNot;
    return false;
  }
  const char* start = text.value->c_str();
  if (scanNumber(start, '\0', value)) return true;
  problem = path + ": not a number";
  return false;
}

// "xx, xy, xz; yx, yy, yz; zx, zy, zz"
bool parseMountMatrix(const std::string& text, double (&matrix)[3][3]) {
  double read[3][3];
  const char* next = text.c_str();
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      const char separator = column < 2 ? ',' : row < 2 ? ';' : '\0';
      if (!scanNumber(next, separator, read[row][column])) return false;
    }
  }
  std::copy(&read[0][0], &read[0][0] + 9, &matrix[0][0]);
  return true;
}

bool exists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

bool isAccelerometer(const std::string& device) {
  return std::all_of(std::begin(AXES), std::end(AXES),
                     [&](const char* axis) { return exists(device + "/in_accel_" + axis + "_raw"); });
}

bool isTheDisplays(const std::string& device) {
  const io::ReadResult<std::string> label = readText(device + "/label");
  return label.value && label.value->substr(0, label.value->find('\n')) == DISPLAY_LABEL;
}

// The devices' folder names in folder, by device number.
std::vector<std::string> deviceNames(const std::string& folder) {
  std::vector<std::pair<unsigned long, std::string>> numbered;
  if (DIR* directory = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(directory)) {
      const char* name = entry->d_name;
      if (std::strncmp(name, DEVICE_PREFIX, sizeof DEVICE_PREFIX - 1) != 0) continue;
      char* end = nullptr;
      const char* digits = name + sizeof DEVICE_PREFIX - 1;
      const unsigned long number = std::strtoul(digits, &end, 10);
      if (end != digits && *end == '\0') numbered.emplace_back(number, name);
    }
    closedir(directory);
  }
  std::sort(numbered.begin(), numbered.end());
  std::vector<std::string> names;
  for (auto& device : numbered) names.push_back(std::move(device.second));
  return names;
}

}  // namespace

IioAccelerometer::IioAccelerometer(std::string folder, std::string name)
    : m_folder(std::move(folder)), m_name(std::move(name)) {}

std::unique_ptr<IioAccelerometer> IioAccelerometer::find(const std::string& folder, std::string& problem) {
  std::string chosen;
  for (const std::string& name : deviceNames(folder)) {
    const std::string device = folder + "/" + name;
    if (!isAccelerometer(device)) continue;
    if (chosen.empty()) chosen = name;
    if (isTheDisplays(device)) {
      chosen = name;
      break;
    }
  }
  if (chosen.empty()) {
    problem = "no accelerometer among the IIO devices in " + folder;
    return nullptr;
  }
  std::unique_ptr<IioAccelerometer> accelerometer(new IioAccelerometer(folder + "/" + chosen, chosen));
  const std::string calibrationProblem = accelerometer->calibrate();
  if (calibrationProblem.empty()) return accelerometer;
  problem = chosen + ": " + calibrationProblem;
  return nullptr;
}

std::string IioAccelerometer::calibrate() {
  std::string problem;
  for (int axis = 0; axis < 3; ++axis) {
    const std::string prefix = m_folder + "/in_accel_" + AXES[axis];
    double scale = 1, offset = 0;
    if (!readNumber(m_folder + "/in_accel_scale", true, scale, problem) ||
        !readNumber(prefix + "_scale", true, scale, problem) ||
        !readNumber(m_folder + "/in_accel_offset", true, offset, problem) ||
        !readNumber(prefix + "_offset", true, offset, problem))
      return problem;
    m_scale[axis] = scale;
    m_offset[axis] = offset;
  }
  for (const char* file : MOUNT_MATRIX_FILES) {
    const std::string path = m_folder + "/" + file;
    const io::ReadResult<std::string> text = readText(path);
    if (text.failure == io::ReadFailure::MISSING) continue;
    if (!text.value) return text.whyNot;
    return parseMountMatrix(*text.value, m_mountMatrix) ? "" : path + ": not a mount matrix";
  }
  return "";
}

std::optional<Acceleration> IioAccelerometer::read(std::string& problem) const {
  double sensor[3];
  for (int axis = 0; axis < 3; ++axis) {
    double raw = 0;
    if (!readNumber(m_folder + "/in_accel_" + AXES[axis] + "_raw", false, raw, problem)) return std::nullopt;
    sensor[axis] = (raw + m_offset[axis]) * m_scale[axis] / STANDARD_GRAVITY;
  }
  double device[3];
  for (int row = 0; row < 3; ++row) {
    device[row] = 0;
    for (int column = 0; column < 3; ++column) device[row] += m_mountMatrix[row][column] * sensor[column];
    if (!(std::abs(device[row]) <= MAX_G)) {
      char reading[64];
      std::snprintf(reading, sizeof reading, " reads %g g along %s, past %g g", device[row], AXES[row],
                    MAX_G);
      problem = m_folder + reading;
      return std::nullopt;
    }
  }
  Acceleration acceleration;
  acceleration.x = device[0];
  acceleration.y = device[1];
  acceleration.z = device[2];
  return acceleration;
}

}  // namespace host
