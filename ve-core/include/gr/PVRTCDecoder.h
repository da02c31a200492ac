#ifndef GR_PVRTCDECODER_H
#define GR_PVRTCDECODER_H

namespace gr {

// Software decoding of PVRTC (version 1) for drivers without it, as ETC1 is decoded when the
// driver lacks that. Decodes one whole mip level of width x height pixels into A8B8G8R8 (bytes
// red, green, blue, alpha, rows width x 4 bytes apart). src holds the level as getMemoryUsage
// sizes it: at least 16 x 8 (2 bpp) or 8 x 8 (4 bpp) pixels of blocks in Morton order. Returns
// false and writes nothing unless that padded size is a power of two on both sides, since other
// sizes have no block layout.
bool decodePVRTCToA8B8G8R8(const void* src, int width, int height, bool twoBitsPerPixel, void* dst);

}  // namespace gr

#endif
