// The JSON files the client and the host read from the disk: the client's settings and the file
// credential store. Any bytes must be read, or refused with the settings' damage error; the
// credential store reads damage as empty.
#include "LMClientSettings.h"

#include <host/CredentialStore.h>
#include <host/SystemLog.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

std::string inputFolder() {
  const std::string folder = "/tmp/fuzz-local_json-" + std::to_string(::getpid());
  mkdir(folder.c_str(), 0700);
  host::SystemLog::setSink([](const std::string&) {});
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  static const std::string folder = inputFolder();
  static host::FileCredentialStore store(folder);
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
