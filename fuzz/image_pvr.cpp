// PVR files through the image reader.
#include "ImageFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return readImageOfKind(data, size, io::FILEFORMAT_PVR);
}
