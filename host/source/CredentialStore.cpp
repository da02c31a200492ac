#include <host/CredentialStore.h>
#include <host/Json.h>
#include <host/Paths.h>
#include <host/SystemLog.h>

#include "EngineModules.h"
#include "SecretService.h"
#include "SessionBus.h"

#include <io/AtomicFile.h>
#include <io/RegularFile.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <map>

namespace host {

namespace {

std::mutex s_sharedMutex;
std::unique_ptr<CredentialStore> s_shared;

using Secrets = std::map<std::string, std::string>;

const char SERVICE[] = "credential store";
// The file keeps a few named secrets (a service's token and its secret, well under a kilobyte
// each): 64 KiB holds dozens of them. A larger file is none this store wrote, and a set of secrets
// that would be larger is not written, so that what is written is always read.
const size_t MAX_FILE_BYTES = 64 << 10;
// One object of texts.
const int MAX_FILE_DEPTH = 1;

// The secrets of text, or none (why in whyNot) when it is no JSON object of texts.
std::optional<Secrets> parseSecrets(const std::string& text, std::string& whyNot) {
  const std::optional<nlohmann::json> parsed = parseJsonDocument(text, MAX_FILE_DEPTH, &whyNot);
  if (!parsed) return std::nullopt;
  if (!parsed->is_object()) {
    whyNot = "not a JSON object";
    return std::nullopt;
  }
  Secrets secrets;
  for (const auto& [name, secret] : parsed->items()) {
    if (!secret.is_string()) {
      whyNot = "a secret that is no text";
      return std::nullopt;
    }
    secrets[name] = secret.get<std::string>();
  }
  return secrets;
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

FileCredentialStore::FileCredentialStore(std::string folder)
    : m_folder(std::move(folder)), m_file(SERVICE, MAX_FILE_BYTES) {}

io::ReadResult<std::string> FileCredentialStore::read(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  io::ReadResult<Secrets> secrets = readSecrets();
  if (secrets.failed()) return io::ReadResult<std::string>::notRead(io::ReadFailure::FAILED, secrets.whyNot);
  const auto found = secrets.value->find(name);
  if (found == secrets.value->end())
    return io::ReadResult<std::string>::notRead(io::ReadFailure::MISSING, {});
  return io::ReadResult<std::string>::of(found->second);
}

bool FileCredentialStore::write(const std::string& name, const std::string& secret) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!makeFolder()) return false;
  io::ReadResult<Secrets> secrets = readSecrets();
  if (secrets.failed()) return false;
  (*secrets.value)[name] = secret;
  return writeSecrets(*secrets.value);
}

bool FileCredentialStore::remove(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A write killed midway may have left the secret in a new file beside the store's.
  io::removeStaleTemporaries(path());
  io::ReadResult<Secrets> secrets = readSecrets();
  if (secrets.failed()) return false;
  if (secrets.value->erase(name) == 0) return true;
  return writeSecrets(*secrets.value);
}

// A file that does not read as secrets is set aside with a line that never quotes it.
io::ReadResult<Secrets> FileCredentialStore::readSecrets() {
  io::ReadResult<std::string> text = m_file.read(path());
  if (text.failed()) return io::ReadResult<Secrets>::notRead(io::ReadFailure::FAILED, text.whyNot);
  if (!text.value) return io::ReadResult<Secrets>::of(Secrets());
  std::string whyNot;
  std::optional<Secrets> secrets = parseSecrets(*text.value, whyNot);
  if (secrets) return io::ReadResult<Secrets>::of(std::move(*secrets));
  m_file.setAside(path(), whyNot);
  return io::ReadResult<Secrets>::of(Secrets());
}

bool FileCredentialStore::writeSecrets(const Secrets& secrets) {
  std::string text;
  try {
    text = nlohmann::json(secrets).dump();
  } catch (const nlohmann::json::exception&) {
    SystemLog::write("Credential store: a secret or name is not UTF-8 text; nothing written");
    return false;
  }
  // The folder keeps others out already; the file is its owner's alone before it holds a byte.
  return m_file.replace(path(), text, S_IRUSR | S_IWUSR);
}

// The folder is made its owner's alone; one that already keeps others out is left as its owner
// made it (one made read-only stays so, and the write then says why it failed).
bool FileCredentialStore::makeFolder() const {
  if (!Paths::makeDirectories(m_folder)) {
    SystemLog::write("Credential store: cannot make the folder " + m_folder + ": " + std::strerror(errno));
    return false;
  }
  struct stat info;
  const bool keepsOthersOut = stat(m_folder.c_str(), &info) == 0 && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
  if (!keepsOthersOut && chmod(m_folder.c_str(), S_IRWXU) != 0) {
    SystemLog::write("Credential store: cannot keep others out of the folder " + m_folder + ": " +
                     std::strerror(errno));
    return false;
  }
  return true;
}

std::unique_ptr<CredentialStore> connectSecretService(const std::string& applicationName) {
  // Without a session bus, asking for one would try to start a bus of its own.
  if (!dbus::hasSessionBus()) return nullptr;
  static const engines::Entry entry = engines::callEntry(engines::SECRET_MODULE, engines::SECRET_ENTRY);
  if (!entry.engine) return nullptr;
  return static_cast<engines::SecretService*>(entry.engine)->connect(applicationName);
}

}  // namespace host
