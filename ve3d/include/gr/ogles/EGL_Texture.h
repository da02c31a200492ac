#ifndef GR_OGLES_EGL_TEXTURE_H
#define GR_OGLES_EGL_TEXTURE_H

#include <gr/TexelCoverage.h>
#include <gr/Texture.h>
#include <gr/ogles/ShadowingSurfaceData.h>
#include <lang/Array.h>
#include <lang/Ptr.h>
#include <lang/String.h>

#include <memory>

namespace gr {

class EGL_Context;
class EGL_Palette;

// One GL texture with its mip chain, filled level by level with blt; a render target (usage 8) also has a
// framebuffer object with a 16-bit depth buffer. A texture of one level that is not a render target
// records what its texels do where they are drawn.
class EGL_Texture : public Texture {
 public:
  // mipLevels is the last mip level (levels minus 1). Throws gr::GraphicsException when a side exceeds
  // GL_MAX_TEXTURE_SIZE.
  EGL_Texture(EGL_Context* context, int width, int height, int mipLevels, SurfaceFormat format,
              EGL_Palette* palette, int usage);
  ~EGL_Texture() override;

  int width() const override { return m_width; }
  int height() const override { return m_height; }
  SurfaceFormat format() const override { return m_format; }
  // Uploads a rectangle of one level as it is: format must be one GL takes (no conversion).
  void blt(int x, int y, const void* data, int pitch, int level, int width, int height,
           const SurfaceFormat& format, const void* palette, const SurfaceFormat& paletteFormat) override;
  void clear() override {}
  Rect rect() const override { return Rect(0, 0, m_width, m_height); }
  // This back end keeps no copy of the pixels: the outputs are left as they are.
  void getData(void**, int*) const override {}
  const lang::String& getName() const override { return m_name; }
  void setName(const lang::String& name) override { m_name = name; }
  // Kept for a texture of one level that is not a render target.
  const TexelCoverage* texelCoverage() const override { return m_coverage.get(); }

  // Makes the GL objects (again) for these arguments; the palette is not used.
  void allocate(EGL_Context* context, int width, int height, int mipLevels, SurfaceFormat format,
                EGL_Palette* palette, int usage);
  void deallocate();
  // Makes the GL objects again from the construction arguments and replays the recorded uploads.
  void restore();

  unsigned int textureObject() const { return m_textureObject; }
  unsigned int framebufferObject() const { return m_framebuffer; }

 private:
  struct AllocationParameters {
    int width;
    int height;
    int mipLevels;
    SurfaceFormat format;
    int usage;
  };

  unsigned int m_textureObject;
  unsigned int m_framebuffer;
  unsigned int m_renderbuffer;
  int m_width;
  int m_height;
  SurfaceFormat m_format;
  lang::String m_name;
  EGL_Context* m_context;
  AllocationParameters m_allocation;
  lang::Array<lang::Ptr<ShadowingSurfaceData>> m_shadowCopies;
  bool m_restoring;
  std::unique_ptr<TexelCoverage> m_coverage;

  void createRenderTarget();
  void defineLevels(int mipLevels);
};

}  // namespace gr

#endif
