#ifndef GR_CONTEXT_H
#define GR_CONTEXT_H

#include <gr/Primitive.h>
#include <gr/Rect.h>
#include <gr/RenderState2D.h>
#include <gr/SurfaceFormat.h>
#include <gr/VertexFormat.h>
#include <lang/Object.h>
#include <lang/Ptr.h>
#include <lang/String.h>
#include <math/float2.h>
#include <math/float3x4.h>
#include <math/float4.h>
#include <math/float4x4.h>

#include <cstdint>

namespace gr {

class CubeTexture;
class Image;
class Palette;
class Shader;
class Texture;

// The rendering device everything draws through. 2D positions are logical screen pixels (origin
// top left) under the RenderState2D; colours are 0xAARRGGBB words.
class Context : public lang::Object {
 public:
  // Screen orientation: 0 native portrait, 2 upside down, 1 and 3 the landscapes in which width()
  // and height() swap.
  enum OrientationType : int { ORIENTATION_0, ORIENTATION_90, ORIENTATION_180, ORIENTATION_270 };

  enum PlatformType : int { PLATFORM_OPENGL_ES_11 = 1 };

  enum UsageFlags : int { USAGE_STATIC = 2, USAGE_DYNAMIC = 4, USAGE_RENDER_TARGET = 8 };

  // The back end adds to these as it draws and allocates; the application resets them each frame.
  struct Statistics {
    int32_t renderedFrames = 0;
    int32_t renderedLines = 0;
    int32_t renderedPoints = 0;
    int32_t renderedTriangles = 0;
    int32_t renderedPrimitives = 0;
    int32_t renderedImages = 0;
    int32_t renderedImageFlushes = 0;
    int32_t allocatedTextureMemory = 0;
    int32_t allocatedTextures = 0;
    int32_t allocatedImageMemory = 0;
    int32_t allocatedImages = 0;

    // All eleven to 0, the allocation counters included.
    void reset() { *this = Statistics(); }
  };

  // Scoped frame: beginScene() now, endScene() at the end of the scope. context must not be null.
  class RenderScene {
   public:
    explicit RenderScene(Context* context);
    ~RenderScene();
    RenderScene(const RenderScene&) = delete;
    RenderScene& operator=(const RenderScene&) = delete;

   private:
    lang::Ptr<Context> m_context;
  };

  Statistics statistics;

  Context() : m_textureShadowing(false) {}

  // Turns a point in native (unrotated portrait) view pixels into logical screen coordinates for
  // orientation().
  void transformPointToScreen(int& x, int& y) const;

  // While on, the back end keeps system-memory copies of uploaded texture levels for
  // resumeContext().
  bool isTextureShadowingEnabled() const { return m_textureShadowing; }

  // A shader cloned from the registered template named by the base name of name.
  virtual Shader* createShader(const lang::String& name, int flags) = 0;
  virtual Palette* createPalette(int entries) = 0;
  virtual Texture* createTexture(const lang::String& name) = 0;
  // mipLevels counts the levels below the top one; usage is a UsageFlags set.
  virtual Texture* createTexture(int width, int height, int mipLevels, const SurfaceFormat& format,
                                 Palette* palette, int usage) = 0;
  virtual CubeTexture* createCubeTexture(const lang::String& name) = 0;
  virtual Image* createImage(const lang::String& name) = 0;
  virtual Image* createImage(int width, int height, int mipLevels, const SurfaceFormat& format,
                             Palette* palette) = 0;
  virtual Primitive* createPrimitive(Primitive::PrimType type, const VertexFormat& format, int vertices,
                                     int indices, UsageFlags usage) = 0;
  // A scratch primitive owned by the context (the caller takes no reference).
  virtual Primitive* getDynamicPrimitive(Primitive::PrimType type, const VertexFormat& format, int vertices,
                                         int indices) = 0;
  virtual void begin2D() = 0;
  virtual void end2D() = 0;
  virtual void drawLine2D(unsigned int color, int x0, int y0, int x1, int y1, int width) = 0;
  virtual void drawLine2D(unsigned int color, int* points, int count, int width) = 0;
  virtual void drawCircle2D(unsigned int color, int x, int y, int radius, int width) = 0;
  virtual void fillTriangle2D(unsigned int color, int x0, int y0, int x1, int y1, int x2, int y2) = 0;
  virtual void fillRect2D(unsigned int color, int x, int y, int width, int height) = 0;
  virtual void fillCircle2D(unsigned int color, int x, int y, int radius) = 0;
  virtual void texturizeTriangle2D(Image* image, const math::float4& uv, int x0, int y0, int x1, int y1,
                                   int x2, int y2) = 0;
  // uv holds the scale (x, y) and offset (z, w) mapping screen positions to the image.
  virtual void texturizeRect2D(Image* image, const math::float4& uv, int x, int y, int width, int height) = 0;
  virtual void texturizeCircle2D(Image* image, const math::float4& uv, int x, int y, int radius) = 0;
  virtual RenderState2D& getRenderState2D() = 0;
  virtual const Rect& viewport() const = 0;
  virtual SurfaceFormat surfaceFormat() const = 0;
  // Logical size in the current orientation.
  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual int nativeWidth() const = 0;
  virtual int nativeHeight() const = 0;
  virtual float time() const = 0;
  virtual const math::float3x4& customModelTransform() const = 0;
  virtual bool customModelTransformEnabled() const = 0;
  virtual const math::float4x4& projectionTransform() const = 0;
  virtual const math::float2& getFovScaleBias() const = 0;
  virtual PlatformType platform() const = 0;
  virtual OrientationType orientation() const = 0;
  virtual bool ready() const = 0;
  virtual const lang::String& shaderPath() const = 0;
  virtual void setRenderState2D(const RenderState2D& state) = 0;
  virtual void setViewport(const Rect& rect) = 0;
  virtual void setClipRect(const Rect& rect) = 0;
  // Draws into a render-target texture from now on; null returns to the screen.
  virtual void setRenderTarget(Texture* target) = 0;
  virtual void setWireframeEnabled(bool enabled) = 0;
  virtual void setOrientation(OrientationType orientation) = 0;
  virtual void setFovScaleBias(const math::float2& scaleBias) = 0;
  virtual void setCustomModelTransform(const math::float3x4& transform) = 0;
  virtual void setCustomModelTransformEnabled(bool enabled) = 0;
  virtual void setPerspectiveProjection(float horizontalFov, float front, float back, float aspect) = 0;
  virtual void setOrthographicProjection() = 0;
  virtual void setProjection(const math::float4x4& projection) = 0;
  virtual void setTime(float time) = 0;
  virtual void setShaderPath(const lang::String& path) = 0;
  // New logical size in native orientation.
  virtual void reset(int width, int height) = 0;
  virtual void setNativeSize(int width, int height) = 0;
  virtual void beginScene() = 0;
  virtual void endScene() = 0;
  virtual void reloadShaders() = 0;
  // Draws what is pending and hands the frame to the platform.
  virtual void present() = 0;
  virtual void clear(unsigned int color, bool target, bool depth, bool stencil) = 0;
  virtual void capture(const lang::String& name) = 0;
  virtual void flipWindingOrder() = 0;
  // Releases and remakes the device objects behind the textures; the base does nothing.
  virtual void hibernateContext() {}
  virtual void resumeContext() {}

 protected:
  bool m_textureShadowing;
};

}  // namespace gr

#endif
