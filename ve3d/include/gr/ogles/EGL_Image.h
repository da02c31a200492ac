#ifndef GR_OGLES_EGL_IMAGE_H
#define GR_OGLES_EGL_IMAGE_H

#include <gr/Image.h>
#include <gr/Texture.h>
#include <lang/Ptr.h>
#include <math/float3.h>

namespace gr {

class EGL_Context;
class Palette;

// A 2D picture of any size on a texture whose sides are the next powers of two; draws are textured quads for
// the context's 2D batcher.
class EGL_Image : public Image {
 public:
  // format must already be one the back end holds (the context converts it).
  EGL_Image(EGL_Context* context, int width, int height, int mipLevels, SurfaceFormat format,
            Palette* palette);
  ~EGL_Image() override;

  // Both draws go through the context that made the image, whatever context is given.
  void draw(Context* context, float x, float y, int srcX, int srcY, int srcWidth, int srcHeight, float width,
            float height) override;
  void draw(Context* context, float x, float y, float width, float height, const math::float2* uv) override;
  // One quad per part of the region; renderedImages counts the draw once, when it reaches the screen.
  void draw(Context* context, float x, float y, float width, float height,
            const ImageRegion& region) override;
  void blt(int x, int y, const void* data, int pitch, int level, int width, int height,
           const SurfaceFormat& format, const void* palette, const SurfaceFormat& paletteFormat) override;
  void clear() override {}
  int width() const override { return m_width; }
  int height() const override { return m_height; }
  SurfaceFormat format() const override { return m_texture->format(); }
  // This back end keeps no copy of the pixels: the outputs are left as they are.
  void getData(void**, int*) const override {}
  Texture* getTexture() const override { return m_texture; }
  // "sprite-alpha" for a format with alpha, else "sprite"; shared by all images of the context.
  Shader* getShader() const override;

  // The smallest power of two not below n (n >= 1).
  static int nextPowerOfTwo(int n);

 private:
  EGL_Context* m_context;
  lang::Ptr<Texture> m_texture;
  int m_width;
  int m_height;

  // The corners (left, top) to (right, bottom) of a shape at (x, y) in device coordinates; false when
  // they miss the screen.
  bool placeCorners(float x, float y, float left, float top, float right, float bottom,
                    math::float3 positions[4]) const;
  Shader* shaderFor(const ImageRegion& region);
};

}  // namespace gr

#endif
