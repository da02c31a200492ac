// The JSON files the client and the host read from the disk: the client's settings and the file
// credential store. Any bytes must be read, or refused with the settings' damage error; the
// credential store sets a damaged file aside.
#include "FuzzFolder.h"
#include "LMClientSettings.h"

#include <host/CredentialStore.h>
#include <host/SystemLog.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// The credential store every input is read with, in a folder of the process's own, and a log that
// keeps its complaints to itself.
class Reader {
 public:
  Reader() : m_folder("local_json"), m_store(m_folder.path()) {
    host::SystemLog::setSink([](const std::string&) {});
  }
  host::FileCredentialStore& store() { return m_store; }
  void clear() const { m_folder.clear(); }

 private:
  const FuzzFolder m_folder;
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
  reader.clear();
  return 0;
}
