/*
 * Tells a file's format from the last three characters of its name, ignoring ASCII case and never
 * looking at the contents.
 */
#include <io/FileFormat.h>

#include <cstring>

namespace io {

namespace {

// The order must follow the FileFormat values, since guessFileFormat adds the index to
// FILEFORMAT_BMP: "jpg" gives FILEFORMAT_BMP + 2.
const char* const kEndings[] = {"bmp", "tga", "jpg", "dds", "psd", "png", "pcx", "pnm",
                                "gif", "tif", "ntx", "pvr", "wav", "mp3", "hgr"};

char toLowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

FileFormat guessFileFormat(const lang::String& name) {
  if (name.length() < 5) return FILEFORMAT_UNKNOWN;
  char ending[4] = {};
  for (int i = 0; i < 3; ++i) ending[i] = toLowerAscii(name[name.length() - 3 + i]);
  for (int i = 0; i < static_cast<int>(sizeof(kEndings) / sizeof(kEndings[0])); ++i) {
    if (std::strcmp(ending, kEndings[i]) == 0) return static_cast<FileFormat>(FILEFORMAT_BMP + i);
  }
  return FILEFORMAT_UNKNOWN;
}

}  // namespace io
