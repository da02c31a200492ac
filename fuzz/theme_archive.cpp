// Theme archives through the theme store's unpacker: whatever the bytes, nothing is written
// outside the folder they are unpacked into.
#include "LMThemeArchive.h"

#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  static const fs::path root = fs::temp_directory_path() / ("theme-archive-fuzz-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "theme");
  const fs::path archive = root / "archive.zip";
  FILE* file = std::fopen(archive.c_str(), "wb");
  if (!file) std::abort();
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  LMThemeArchive::unpack(archive.string(), (root / "theme").string());

  // Only the archive and the theme folder may stand beside each other.
  for (const fs::directory_entry& entry : fs::directory_iterator(root))
    if (entry.path() != archive && entry.path() != root / "theme") std::abort();
  fs::remove_all(root);
  return 0;
}
