#ifndef GR_TEXTURE_H
#define GR_TEXTURE_H

#include <gr/BaseTexture.h>
#include <gr/Rect.h>
#include <lang/String.h>

namespace gr {

class TexelCoverage;

class Texture : public BaseTexture {
 public:
  Texture() : BaseTexture(CLASSID_TEXTURE) {}

  // Writes a width x height block, rows pitch bytes apart, at (x, y) of mip level `level`. No
  // conversion: format must be the texture's own.
  virtual void blt(int x, int y, const void* data, int pitch, int level, int width, int height,
                   const SurfaceFormat& format, const void* palette, const SurfaceFormat& paletteFormat) = 0;
  virtual void clear() = 0;
  // (0, 0, width(), height()).
  virtual Rect rect() const = 0;
  virtual void getData(void** data, int* size) const = 0;
  // The name the texture was loaded from.
  virtual const lang::String& getName() const = 0;
  virtual void setName(const lang::String& name) = 0;
  // What drawing the top level's texels does, as far as the texture knows: null when it keeps no record
  // (a back end without one, a render target, a texture with mip levels).
  virtual const TexelCoverage* texelCoverage() const { return nullptr; }
};

}  // namespace gr

#endif
