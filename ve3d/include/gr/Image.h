#ifndef GR_IMAGE_H
#define GR_IMAGE_H

#include <gr/ContextObject.h>
#include <gr/ImageRegion.h>
#include <gr/SurfaceFormat.h>
#include <math/float2.h>

namespace gr {

class Context;
class Shader;
class Texture;

// A 2D picture drawn in screen space under the context's RenderState2D.
class Image : public ContextObject {
 public:
  Image() : ContextObject(CLASSID_IMAGE) {}

  // Draws the source rectangle, in pixels of the image's texture, into the screen rectangle at
  // (x, y) of size (width, height). context must be the context that made the image.
  virtual void draw(Context* context, float x, float y, int srcX, int srcY, int srcWidth, int srcHeight,
                    float width, float height) = 0;
  // The same with explicit texture coordinates for the corners top-left, top-right, bottom-left,
  // bottom-right.
  virtual void draw(Context* context, float x, float y, float width, float height,
                    const math::float2* uv) = 0;
  // A region of this image (made from it) drawn as the draw above draws its texture coordinates, only
  // in the parts that can show anything. The back end draws an opaque region without blending unless
  // the render state's alpha factor makes it translucent.
  virtual void draw(Context* context, float x, float y, float width, float height,
                    const ImageRegion& region) {
    draw(context, x, y, width, height, region.textureCoordinates());
  }
  virtual void blt(int x, int y, const void* data, int pitch, int level, int width, int height,
                   const SurfaceFormat& format, const void* palette, const SurfaceFormat& paletteFormat) = 0;
  virtual void clear() = 0;
  // The size asked for at creation, not the texture's.
  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual SurfaceFormat format() const = 0;
  virtual void getData(void** data, int* size) const = 0;
  virtual Texture* getTexture() const { return nullptr; }
  virtual Shader* getShader() const { return nullptr; }
};

}  // namespace gr

#endif
