#include <host/Device.h>
#include <host/KeptFile.h>
#include <host/Log.h>
#include <host/NotificationCenter.h>
#include <host/Paths.h>
#include <host/Screen.h>
#include <io/RegularFile.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>

#include <sys/utsname.h>

namespace host {

namespace {

const int IDENTIFIER_LENGTH = 40;
// The identifier's file holds its one line: a larger file is none of ours.
const size_t MAX_IDENTIFIER_FILE_BYTES = 4096;
const char SERVICE[] = "device identifier";

std::mutex s_mutex;
std::string s_systemVersion = "4.1";
std::string s_model = "iPhone";
DeviceOrientation s_orientation = DEVICE_ORIENTATION_PORTRAIT;
std::string s_identifierFolder;  // whose file s_identifier was last read from or written to
std::string s_identifier;
bool s_identifierKept = false;           // whether s_identifier is the one its folder keeps
uint64_t s_identifierFolderChanges = 0;  // Paths::userDataDirectoryChanges when s_identifierFolder was asked
const float TABLET_MIN_WIDTH = 768;

bool isIdentifier(const std::string& text) {
  if (text.size() != IDENTIFIER_LENGTH) return false;
  for (char c : text) {
    if (!isxdigit(static_cast<unsigned char>(c)) || isupper(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::string randomIdentifier() {
  static const char digits[] = "0123456789abcdef";
  std::random_device random;
  std::string id;
  while (id.size() < IDENTIFIER_LENGTH) {
    const unsigned bits = random();
    for (int shift = 0; shift < 32 && id.size() < IDENTIFIER_LENGTH; shift += 4)
      id += digits[(bits >> shift) & 15];
  }
  return id;
}

KeptFile& identifierFile() {
  static KeptFile file(SERVICE, MAX_IDENTIFIER_FILE_BYTES);
  return file;
}

// The identifier stored at path, or "" when there is none; a file that holds none is set aside.
// FAILED when reading the file failed (see host::KeptFile): it may hold the identifier.
io::ReadResult<std::string> readIdentifier(const std::string& path) {
  io::ReadResult<std::string> text = identifierFile().read(path);
  if (text.failed()) return text;
  if (!text.value) return io::ReadResult<std::string>::of("");
  const std::string id = text.value->substr(0, text.value->find('\n'));
  if (isIdentifier(id)) return io::ReadResult<std::string>::of(id);
  identifierFile().setAside(path, "not an identifier");
  return io::ReadResult<std::string>::of("");
}

}  // namespace

UserInterfaceIdiom Device::userInterfaceIdiom() {
  return Screen::main().bounds().width >= TABLET_MIN_WIDTH ? USER_INTERFACE_IDIOM_PAD
                                                           : USER_INTERFACE_IDIOM_PHONE;
}

DeviceOrientation Device::orientation() {
  std::lock_guard<std::mutex> lock(s_mutex);
  return s_orientation;
}

void Device::setOrientation(DeviceOrientation orientation) {
  {
    std::lock_guard<std::mutex> lock(s_mutex);
    if (s_orientation == orientation) return;
    s_orientation = orientation;
  }
  NotificationCenter::defaultCenter().post(ORIENTATION_DID_CHANGE_NOTIFICATION);
}

std::string Device::systemVersion() {
  std::lock_guard<std::mutex> lock(s_mutex);
  return s_systemVersion;
}

void Device::setSystemVersion(const std::string& version) {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_systemVersion = version;
}

float Device::systemVersionNumber() {
  return strtof(systemVersion().c_str(), nullptr);
}

std::string Device::model() {
  std::lock_guard<std::mutex> lock(s_mutex);
  return s_model;
}

void Device::setModel(const std::string& model) {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_model = model;
}

std::string Device::machine() {
  static const std::string machine = [] {
    struct utsname system;
    return uname(&system) == 0 ? std::string(system.machine) : std::string();
  }();
  return machine;
}

std::string Device::operatingSystemVersionString() {
  return "Version " + systemVersion();
}

std::string Device::uniqueIdentifier() {
  std::lock_guard<std::mutex> lock(s_mutex);
  // Every request of the client names the device: the file is read once per folder, and the folder
  // is asked for again only when it was set since. The count is read before the folder: a move
  // between the two is seen at the next call.
  const uint64_t folderChanges = Paths::userDataDirectoryChanges();
  if (!s_identifier.empty() && folderChanges == s_identifierFolderChanges) return s_identifier;
  const std::string folder = Paths::userDataDirectory();
  s_identifierFolderChanges = folderChanges;
  if (folder == s_identifierFolder) return s_identifier;
  const std::string path = folder + "/device-identifier";
  const io::ReadResult<std::string> stored = readIdentifier(path);
  // One whose file did not read serves this run alone.
  std::string id = stored.value.value_or("");
  if (id.empty()) id = randomIdentifier();
  if (stored.value && stored.value->empty()) {
    Paths::makeDirectories(folder);
    identifierFile().replace(path, id + "\n");
  }
  s_identifierFolder = folder;
  s_identifier = id;
  s_identifierKept = !stored.failed();
  return id;
}

bool Device::uniqueIdentifierIsKept() {
  uniqueIdentifier();
  std::lock_guard<std::mutex> lock(s_mutex);
  return s_identifierKept;
}

}  // namespace host
