#include <host/CredentialStore.h>
#include <host/Json.h>
#include <host/Paths.h>
#include <host/SystemLog.h>

#include "EngineModules.h"
#include "SecretService.h"
#include "SessionBus.h"

#include <io/AtomicFile.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

namespace host {

namespace {

std::mutex s_sharedMutex;
std::unique_ptr<CredentialStore> s_shared;

using Secrets = std::map<std::string, std::string>;

// No exceptions from the parser or its checks: their messages could quote a secret.
Secrets readSecrets(const std::string& path) {
  std::ifstream file(path);
  if (!file) return {};
  const std::optional<nlohmann::json> parsed =
      parseJsonDocument(std::string(std::istreambuf_iterator<char>(file), {}));
  Secrets secrets;
  bool damaged = !parsed || !parsed->is_object();
  if (!damaged) {
    for (const auto& [name, secret] : parsed->items()) {
      if (secret.is_string())
        secrets[name] = secret.get<std::string>();
      else
        damaged = true;
    }
  }
  if (damaged) SystemLog::write("Credential store: damaged file " + path + ", read as empty");
  return secrets;
}

bool writeSecrets(const std::string& path, const Secrets& secrets) {
  std::string text;
  try {
    text = nlohmann::json(secrets).dump();
  } catch (const nlohmann::json::exception&) {
    SystemLog::write("Credential store: a secret or name is not UTF-8 text; nothing written");
    return false;
  }
  io::AtomicFile file;
  FILE* stream = file.open(path);
  // The folder keeps others out already; the file is its owner's alone before it holds a byte.
  bool written = stream && fchmod(fileno(stream), S_IRUSR | S_IWUSR) == 0 &&
                 fwrite(text.data(), 1, text.size(), stream) == text.size();
  written = written && file.commit();
  if (!written) SystemLog::write("Credential store: cannot write " + path + ": " + std::strerror(errno));
  return written;
}

}  // namespace

CredentialStore& CredentialStore::shared() {
  std::lock_guard<std::mutex> lock(s_sharedMutex);
  if (!s_shared) s_shared = connectSecretService(Paths::applicationName());
  if (!s_shared)
    s_shared = std::make_unique<FileCredentialStore>(Paths::userDataDirectory() + "/" +
                                                     FileCredentialStore::FOLDER_NAME);
  return *s_shared;
}

void CredentialStore::setShared(std::unique_ptr<CredentialStore> store) {
  std::lock_guard<std::mutex> lock(s_sharedMutex);
  s_shared = std::move(store);
}

const char* const FileCredentialStore::FOLDER_NAME = "Credentials";
const char* const FileCredentialStore::FILE_NAME = "credentials.json";

FileCredentialStore::FileCredentialStore(std::string folder) : m_folder(std::move(folder)) {}

std::optional<std::string> FileCredentialStore::read(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const Secrets secrets = readSecrets(path());
  const auto found = secrets.find(name);
  if (found == secrets.end()) return std::nullopt;
  return found->second;
}

bool FileCredentialStore::write(const std::string& name, const std::string& secret) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!Paths::makeDirectories(m_folder) || chmod(m_folder.c_str(), S_IRWXU) != 0) {
    SystemLog::write("Credential store: cannot make the folder " + m_folder);
    return false;
  }
  Secrets secrets = readSecrets(path());
  secrets[name] = secret;
  return writeSecrets(path(), secrets);
}

bool FileCredentialStore::remove(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A write killed midway may have left the secret in a new file beside the store's.
  io::removeStaleTemporaries(path());
  Secrets secrets = readSecrets(path());
  if (secrets.erase(name) == 0) return true;
  return writeSecrets(path(), secrets);
}

std::unique_ptr<CredentialStore> connectSecretService(const std::string& applicationName) {
  // Without a session bus, asking for one would try to start a bus of its own.
  if (!dbus::hasSessionBus()) return nullptr;
  static const engines::Entry entry = engines::callEntry(engines::SECRET_MODULE, engines::SECRET_ENTRY);
  if (!entry.engine) return nullptr;
  return static_cast<engines::SecretService*>(entry.engine)->connect(applicationName);
}

}  // namespace host
