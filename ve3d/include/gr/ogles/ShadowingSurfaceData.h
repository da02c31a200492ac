/*
 * Copies the pixels of one upload in its constructor and keeps them with their rectangle, mip
 * level and formats, so the caller's buffer need not outlive the call.
 */
#ifndef GR_OGLES_SHADOWINGSURFACEDATA_H
#define GR_OGLES_SHADOWINGSURFACEDATA_H

#include <gr/SurfaceFormat.h>
#include <lang/Array.h>
#include <lang/Object.h>

namespace gr {

// A system-memory copy of one texture upload, replayed when the GL textures are made again.
class ShadowingSurfaceData : public lang::Object {
 public:
  ShadowingSurfaceData(int x0, int y0, const void* pixels, int pitch0, int level0, int width0, int height0,
                       const SurfaceFormat& format0, const SurfaceFormat& paletteFormat0)
      : x(x0),
        y(y0),
        pitch(pitch0),
        level(level0),
        width(width0),
        height(height0),
        format(format0),
        paletteFormat(paletteFormat0) {
    // The size comes from the format and the rectangle, not from pitch, so pixels must point to at
    // least that many contiguous bytes.
    int bytes = format.getMemoryUsage(width, height);
    data.resize(bytes);
    const unsigned char* source = static_cast<const unsigned char*>(pixels);
    for (int i = 0; i < bytes; ++i) data[i] = source[i];
  }

  int x;
  int y;
  lang::Array<unsigned char> data;
  int pitch;
  int level;
  int width;
  int height;
  SurfaceFormat format;
  SurfaceFormat paletteFormat;
};

}  // namespace gr

#endif
