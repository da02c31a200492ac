#ifndef GR_COMPRESSEDBLOCKS_H
#define GR_COMPRESSEDBLOCKS_H

#include <gr/SurfaceFormat.h>

#include <cstdint>

namespace gr {

// DXT colour block: two little-endian R5G6B5 colours, then one byte of 2-bit indices per row
// (pixel x of the row in bits 2x and 2x + 1).
struct DXTColBlock {
  uint16_t col0;
  uint16_t col1;
  uint8_t row[4];
};

// ETC1 intensity modifiers, each row (a, b, -a, -b), and the 3-bit two's-complement differences.
extern const int kModifierTable[8][4];
extern const int kLookup[8];

// The four colours of a DXT colour block as A8R8G8B8 words; colour 0 <= colour 1 gives the
// three-colour variant with transparent black last.
void getBlockColorsA8R8G8B8(const DXTColBlock* block, unsigned int* colors);

// Pixel (x, y) of a DXT1, DXT3 or DXT5 surface whose block rows are srcPitch bytes apart.
uint32_t decodeDXTPixelA8R8G8B8(SurfaceFormat::SurfaceFormatType type, const void* src, int srcPitch, int x,
                                int y);

// Pixel (x, y) of an ETC1 surface of the given width (blocks stored row by row), alpha 255.
uint32_t decodeETC1PixelA8R8G8B8(const void* src, int width, int x, int y);

}  // namespace gr

#endif
