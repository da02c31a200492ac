#ifndef GR_IMAGEREGION_H
#define GR_IMAGEREGION_H

#include <math/float2.h>

#include <vector>

namespace gr {

class Image;

// A rectangle of an image's texels made ready once, when it is loaded, for being drawn many times: its
// texture coordinates, the parts of it that can show anything, and whether it hides what lies under it.
// Drawn with linear filtering, a pixel shows the texels around its sample point: outside the parts every
// such texel is clear, and so drawing there would leave the screen as it was. Without a record of the
// texels (Texture::texelCoverage) the region is one part that may show what lies under it.
class ImageRegion {
 public:
  // A part of the region, in fractions 0 to 1 of its width and height.
  struct Part {
    float left;
    float top;
    float right;
    float bottom;
  };

  // Nothing to draw: no parts, all texture coordinates 0.
  ImageRegion() = default;
  // The texels (x, y) to (x + width, y + height) of image's texture; nothing when it has no texture.
  ImageRegion(const Image& image, int x, int y, int width, int height);

  // The corners top-left, top-right, bottom-left, bottom-right of the whole region.
  const math::float2* textureCoordinates() const { return m_uv; }
  // The texture coordinates of the point (u, v) of the region, in fractions of its width and height:
  // exactly those of a corner at 0 and 1.
  math::float2 textureCoordinate(float u, float v) const;
  // Whole and separate; empty when the region holds only clear texels.
  const std::vector<Part>& parts() const { return m_parts; }
  // Every texel its draws can sample is opaque.
  bool isOpaque() const { return m_opaque; }

 private:
  math::float2 m_uv[4] = {};
  std::vector<Part> m_parts;
  bool m_opaque = false;
};

}  // namespace gr

#endif
