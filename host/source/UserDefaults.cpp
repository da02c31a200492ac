#include <host/KeptFile.h>
#include <host/Log.h>
#include <host/Paths.h>
#include <host/UserDefaults.h>
#include <io/AtomicFile.h>
#include <io/RegularFile.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>

namespace host {

namespace {

// The settings are a few short values (the rating prompt's counters, the client's log-in state):
// a file larger than this is none of ours, and one written larger would not be read.
const size_t MAX_FILE_BYTES = 1 << 20;

// One line per value: type letter, tab, key, tab, value; backslash escapes keep tabs, line
// breaks and backslashes of keys and texts on the line.
const char TYPE_LETTERS[] = "-bifs";

std::string escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

bool unescape(const std::string& text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return false;
    switch (text[i]) {
      case '\\':
        out += '\\';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      default:
        return false;
    }
  }
  return true;
}

// Whether text is a whole number in long long's range, as std::to_string writes it.
bool isInteger(const std::string& text) {
  if (text.empty() || !(isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-')) return false;
  char* end = nullptr;
  errno = 0;
  strtoll(text.c_str(), &end, 10);
  return *end == '\0' && errno != ERANGE;
}

// Whether text is a number as formatDouble writes it (infinities and NaN among them).
bool isReal(const std::string& text) {
  if (text.empty() || isspace(static_cast<unsigned char>(text[0]))) return false;
  char* end = nullptr;
  strtod(text.c_str(), &end);
  return *end == '\0';
}

// Reads a line as writeFile writes it; answers why it does not read, or null.
const char* parseLine(const std::string& line, std::string& key, UserDefaults::Type& type,
                      std::string& text) {
  const size_t keyEnd = line.find('\t', 2);
  const char* letter = line.size() >= 2 && line[1] == '\t' ? strchr(TYPE_LETTERS + 1, line[0]) : nullptr;
  if (!letter || *letter == '\0' || keyEnd == std::string::npos) return "is not TYPE, tab, KEY, tab, VALUE";
  if (!unescape(line.substr(2, keyEnd - 2), key) || !unescape(line.substr(keyEnd + 1), text))
    return "has an unknown escape";
  type = UserDefaults::Type(letter - TYPE_LETTERS);
  const bool fits = type == UserDefaults::BOOLEAN   ? text == "0" || text == "1"
                    : type == UserDefaults::INTEGER ? isInteger(text)
                    : type == UserDefaults::REAL    ? isReal(text)
                                                    : true;
  return fits ? nullptr : "has a value that is not of its type";
}

// The number text begins with as a long long: a whole number exactly, any other truncated toward
// zero, either clamped to the type's range; 0 for NaN and for a text that is no number.
long long integerOf(const std::string& text) {
  char* end = nullptr;
  const long long whole = strtoll(text.c_str(), &end, 10);  // ERANGE clamps
  if (*end == '\0') return whole;
  const double number = strtod(text.c_str(), nullptr);
  if (std::isnan(number)) return 0;
  if (number >= 0x1p63) return LLONG_MAX;
  if (number <= -0x1p63) return LLONG_MIN;
  return static_cast<long long>(number);
}

std::string formatDouble(double value) {
  char text[64];
  snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::mutex s_standardMutex;
std::unique_ptr<UserDefaults> s_standard;

// An exclusive advisory lock (flock) on a lock file, held for the object's life; every object and
// process that writes the file takes it around its read-merge-write. The lock file itself stays:
// removing it would let two writers lock different files. When it cannot be made (a read-only
// folder), nothing is locked and the write that follows fails and says why.
class FileLock {
 public:
  explicit FileLock(const std::string& path)
      : m_fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    while (m_fd >= 0 && flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~FileLock() {
    if (m_fd >= 0) close(m_fd);  // releases the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int m_fd;
};

}  // namespace

UserDefaults::UserDefaults(const std::string& file) : m_file(file), m_kept("user defaults", MAX_FILE_BYTES) {
  takeFile(false);
}

UserDefaults::~UserDefaults() {
  synchronize();
}

UserDefaults& UserDefaults::standard() {
  std::lock_guard<std::mutex> lock(s_standardMutex);
  if (!s_standard) s_standard.reset(new UserDefaults(Paths::userDataDirectory() + "/UserDefaults.txt"));
  return *s_standard;
}

void UserDefaults::setStandardFile(const std::string& file) {
  std::lock_guard<std::mutex> lock(s_standardMutex);
  s_standard.reset(new UserDefaults(file));
}

UserDefaults::Type UserDefaults::typeOf(const std::string& key) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const Value* value = find(key);
  return value ? value->type : NONE;
}

bool UserDefaults::boolForKey(const std::string& key) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const Value* value = find(key);
  if (!value) return false;
  switch (value->type) {
    case BOOLEAN:
    case INTEGER:
    case REAL:
      return strtod(value->text.c_str(), nullptr) != 0;
    case STRING:
      return value->text == "YES" || value->text == "true" || value->text == "1";
    default:
      return false;
  }
}

long long UserDefaults::integerForKey(const std::string& key) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const Value* value = find(key);
  return value ? integerOf(value->text) : 0;
}

double UserDefaults::doubleForKey(const std::string& key) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const Value* value = find(key);
  return value ? strtod(value->text.c_str(), nullptr) : 0;
}

std::string UserDefaults::stringForKey(const std::string& key) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const Value* value = find(key);
  return value ? value->text : std::string();
}

void UserDefaults::setBool(const std::string& key, bool value) {
  set(key, BOOLEAN, value ? "1" : "0");
}

void UserDefaults::setInteger(const std::string& key, long long value) {
  set(key, INTEGER, std::to_string(value));
}

void UserDefaults::setDouble(const std::string& key, double value) {
  set(key, REAL, formatDouble(value));
}

void UserDefaults::setString(const std::string& key, const std::string& value) {
  set(key, STRING, value);
}

void UserDefaults::remove(const std::string& key) {
  set(key, NONE, "");
}

void UserDefaults::set(const std::string& key, Type type, const std::string& text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_changes[key] = Value{type, text};
}

const UserDefaults::Value* UserDefaults::find(const std::string& key) const {
  auto change = m_changes.find(key);
  if (change != m_changes.end()) return change->second.type == NONE ? nullptr : &change->second;
  auto value = m_values.find(key);
  return value == m_values.end() ? nullptr : &value->second;
}

bool UserDefaults::synchronize() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Changes made while the file did not read are not written: taking it in drops them.
  if (m_changes.empty() || !m_valuesRead) return takeFile(false);
  // Read, merge and write under the file's lock, so that another object or process writing the
  // same file at the same time neither loses our keys nor has its own lost.
  const size_t slash = m_file.rfind('/');
  if (slash != std::string::npos && slash > 0) Paths::makeDirectories(m_file.substr(0, slash));
  FileLock fileLock(m_file + ".lock");
  io::ReadResult<Values> read = readValues(true);
  if (read.failed()) return false;
  Values& values = *read.value;
  for (const auto& [key, change] : m_changes) {
    if (change.type == NONE)
      values.erase(key);
    else
      values[key] = change;
  }
  const bool written = writeFile(values);
  m_values = std::move(values);
  if (written) m_changes.clear();
  return written;
}

bool UserDefaults::isUnread() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return !m_valuesRead;
}

bool UserDefaults::takeFile(bool locked) {
  io::ReadResult<Values> read = readValues(locked);
  if (read.failed()) return false;
  if (!m_valuesRead && !m_changes.empty()) {
    std::string keys;
    for (const auto& change : m_changes) keys += (keys.empty() ? "" : ", ") + change.first;
    log("user defaults: %s reads now; its values stand over this run's changes made without them (%s)",
        m_file.c_str(), keys.c_str());
    m_changes.clear();
  }
  m_values = std::move(*read.value);
  m_valuesRead = true;
  return true;
}

io::ReadResult<UserDefaults::Values> UserDefaults::readValues(bool locked) const {
  io::ReadResult<Values> read = parseValues(io::readRegularFile(m_file, MAX_FILE_BYTES));
  // Set aside under the lock, so that a file another writer has just replaced is not taken for it.
  if (read.failure == io::ReadFailure::DAMAGED && !locked) {
    FileLock fileLock(m_file + ".lock");
    return readValues(true);
  }
  m_kept.answerRead(m_file, read.failure, read.whyNot);
  if (read.failed()) return read;
  return io::ReadResult<Values>::of(read.value.value_or(Values()));
}

io::ReadResult<UserDefaults::Values> UserDefaults::parseValues(const io::ReadResult<std::string>& text) {
  if (!text.value) return io::ReadResult<Values>::notRead(*text.failure, text.whyNot);
  Values values;
  std::istringstream in(*text.value);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty()) continue;
    std::string key;
    Value value;
    if (const char* whyNot = parseLine(line, key, value.type, value.text))
      return io::ReadResult<Values>::notRead(io::ReadFailure::DAMAGED,
                                             "line " + std::to_string(number) + " " + whyNot);
    values[key] = std::move(value);
  }
  return io::ReadResult<Values>::of(std::move(values));
}

// Written whole (a new file of a unique name beside it, renamed into place), so that a crash
// never leaves half a file.
bool UserDefaults::writeFile(const Values& values) const {
  std::ostringstream out;
  for (const auto& [key, value] : values)
    out << TYPE_LETTERS[value.type] << '\t' << escape(key) << '\t' << escape(value.text) << '\n';
  return m_kept.replace(m_file, out.str());
}

}  // namespace host
