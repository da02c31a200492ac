// PNG and JPEG bytes through the UI toolkit's image decoding (cairo's PNG reader, libjpeg).
#include <host/ui/Image.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const host::ui::Ref<host::ui::Image> image = host::ui::Image::fromData(data, size);
  if (image) image->size();
  return 0;
}
