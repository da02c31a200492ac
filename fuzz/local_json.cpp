// The JSON files the client and the host read from the disk: the client's settings and the file
// credential store. Any bytes must be read, or refused with the settings' damage error; the
// credential store reads damage as empty.
#include "LMClientSettings.h"

#include <host/CredentialStore.h>
#include <host/SystemLog.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string makeFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-local_json-XXXXXX").string();
  return mkdtemp(pattern.data()) ? pattern : "";
}

// The credential store every input is read with, in a folder of the process's own in the
// temporary folder (removed when the process ends), and a log that keeps its complaints to itself.
class Reader {
 public:
  Reader() : m_folder(makeFolder()), m_store(m_folder) {
    host::SystemLog::setSink([](const std::string&) {});
  }
  ~Reader() {
    std::error_code ignored;
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
  }
  host::FileCredentialStore& store() { return m_store; }

 private:
  const std::string m_folder;
  host::FileCredentialStore m_store;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  static Reader reader;
  host::FileCredentialStore& store = reader.store();
  FILE* file = std::fopen(store.path().c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  store.read("token");
  try {
    LMClientSettings::load(store.path());
  } catch (const LMClientSettings::Damaged&) {
  }
  std::remove(store.path().c_str());
  return 0;
}
