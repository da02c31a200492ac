// zip archives through the archive reader.
#include "ArchiveFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzArchive(data, size, io::ZipFileInputStream::FORMAT_ZIP);
}
