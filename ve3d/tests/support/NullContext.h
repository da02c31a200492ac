/*
 * Stands in for a renderer by remembering settings and ignoring work. Values passed to the setters
 * land in plain fields that the getters read back, while the logical width and height are worked
 * out from the stored portrait size and the current orientation. Nothing is derived between the
 * other fields: changing the size leaves the viewport, clip rectangle and projection as they were.
 */
#ifndef VE3D_TESTS_NULLCONTEXT_H
#define VE3D_TESTS_NULLCONTEXT_H

// A rendering context that draws nothing, the base of the tests' fake contexts: the factories make
// nothing, draws and frame calls do nothing, and every setter keeps what its getter then answers.
// A fake overrides only what it records or answers differently.

#include <gr/Context.h>
#include <gr/Rect.h>
#include <gr/RenderState2D.h>
#include <gr/SurfaceFormat.h>
#include <lang/String.h>
#include <math/float2.h>
#include <math/float3x4.h>
#include <math/float4.h>
#include <math/float4x4.h>

namespace grtest {

class NullContext : public gr::Context {
 public:
  // width by height is the logical size in native (portrait) orientation and, unless given apart,
  // the native pixel size.
  NullContext(int width, int height, OrientationType orientation)
      : NullContext(width, height, orientation, width, height) {}
  // Takes a native pixel size apart from the logical one, for screens where the two differ.
  // Neither size is swapped here for the orientation; width() and height() do that when asked.
  NullContext(int width, int height, OrientationType orientation, int nativeWidth, int nativeHeight)
      : m_width(width),
        m_height(height),
        m_nativeWidth(nativeWidth),
        m_nativeHeight(nativeHeight),
        m_orientation(orientation) {}

  // What setClipRect was last given.
  gr::Rect clipRect;

  // The factories answer null, so a fake whose code under test uses the created object has to
  // override the matching one.
  gr::Shader* createShader(const lang::String&, int) override { return nullptr; }
  gr::Palette* createPalette(int) override { return nullptr; }
  gr::Texture* createTexture(const lang::String&) override { return nullptr; }
  gr::Texture* createTexture(int, int, int, const gr::SurfaceFormat&, gr::Palette*, int) override {
    return nullptr;
  }
  gr::CubeTexture* createCubeTexture(const lang::String&) override { return nullptr; }
  gr::Image* createImage(const lang::String&) override { return nullptr; }
  gr::Image* createImage(int, int, int, const gr::SurfaceFormat&, gr::Palette*) override { return nullptr; }
  gr::Primitive* createPrimitive(gr::Primitive::PrimType, const gr::VertexFormat&, int, int,
                                 UsageFlags) override {
    return nullptr;
  }
  // Null like createPrimitive, so a fake that supplies geometry may need to override both.
  gr::Primitive* getDynamicPrimitive(gr::Primitive::PrimType, const gr::VertexFormat&, int, int) override {
    return nullptr;
  }
  void begin2D() override {}
  void end2D() override {}
  void drawLine2D(unsigned int, int, int, int, int, int) override {}
  void drawLine2D(unsigned int, int*, int, int) override {}
  void drawCircle2D(unsigned int, int, int, int, int) override {}
  void fillTriangle2D(unsigned int, int, int, int, int, int, int) override {}
  void fillRect2D(unsigned int, int, int, int, int) override {}
  void fillCircle2D(unsigned int, int, int, int) override {}
  void texturizeTriangle2D(gr::Image*, const math::float4&, int, int, int, int, int, int) override {}
  void texturizeRect2D(gr::Image*, const math::float4&, int, int, int, int) override {}
  void texturizeCircle2D(gr::Image*, const math::float4&, int, int, int) override {}

  // Hands out the stored state itself, so a change made through the reference lasts without a call
  // to setRenderState2D.
  gr::RenderState2D& getRenderState2D() override { return m_renderState; }
  // Holds the last rectangle given to setViewport, or a default-constructed one before that; it
  // does not follow the context's size.
  const gr::Rect& viewport() const override { return m_viewport; }
  gr::SurfaceFormat surfaceFormat() const override { return gr::SurfaceFormat::A8R8G8B8; }
  // A 320 by 480 context answers 480 by 320 at ORIENTATION_90 or ORIENTATION_270, and 320 by 480
  // otherwise.
  int width() const override { return turned() ? m_height : m_width; }
  int height() const override { return turned() ? m_width : m_height; }
  // Unlike width() and height(), the native size stays the same when the orientation changes.
  int nativeWidth() const override { return m_nativeWidth; }
  int nativeHeight() const override { return m_nativeHeight; }
  // Time stands still until setTime is called, which keeps results that depend on it repeatable.
  float time() const override { return m_time; }
  const math::float3x4& customModelTransform() const override { return m_customTransform; }
  bool customModelTransformEnabled() const override { return m_customTransformEnabled; }
  const math::float4x4& projectionTransform() const override { return m_projection; }
  const math::float2& getFovScaleBias() const override { return m_fovScaleBias; }
  PlatformType platform() const override { return PLATFORM_OPENGL_ES_11; }
  OrientationType orientation() const override { return m_orientation; }
  bool ready() const override { return true; }
  const lang::String& shaderPath() const override { return m_shaderPath; }

  void setRenderState2D(const gr::RenderState2D& state) override { m_renderState = state; }
  void setViewport(const gr::Rect& rect) override { m_viewport = rect; }
  // Kept in a public field, since no getter in this class answers it.
  void setClipRect(const gr::Rect& rect) override { clipRect = rect; }
  // The target is dropped, and the viewport and size stay those of the screen.
  void setRenderTarget(gr::Texture*) override {}
  void setWireframeEnabled(bool) override {}
  // Only the orientation is stored; the next width() or height() call picks up the swap.
  void setOrientation(OrientationType orientation) override { m_orientation = orientation; }
  void setFovScaleBias(const math::float2& scaleBias) override { m_fovScaleBias = scaleBias; }
  void setCustomModelTransform(const math::float3x4& transform) override { m_customTransform = transform; }
  // The flag and the matrix are independent: switching the transform off keeps the matrix, and
  // setting a matrix does not switch it on.
  void setCustomModelTransformEnabled(bool enabled) override { m_customTransformEnabled = enabled; }
  // Computing a projection is the back end's work; only a given matrix is kept.
  void setPerspectiveProjection(float, float, float, float) override {}
  // After this call or setPerspectiveProjection, projectionTransform() still answers the matrix
  // last given to setProjection.
  void setOrthographicProjection() override {}
  void setProjection(const math::float4x4& projection) override { m_projection = projection; }
  void setTime(float time) override { m_time = time; }
  void setShaderPath(const lang::String& path) override { m_shaderPath = path; }
  // Expects the size in portrait order, as the constructor does; passing an already turned size
  // would make width() and height() swap it again. The native size has its own setter.
  void reset(int width, int height) override {
    m_width = width;
    m_height = height;
  }
  void setNativeSize(int width, int height) override {
    m_nativeWidth = width;
    m_nativeHeight = height;
  }

  void beginScene() override {}
  void endScene() override {}
  void reloadShaders() override {}
  void present() override {}
  void clear(unsigned int, bool, bool, bool) override {}
  void capture(const lang::String&) override {}
  void flipWindingOrder() override {}

 private:
  int m_width;
  int m_height;
  int m_nativeWidth;
  int m_nativeHeight;
  OrientationType m_orientation;
  float m_time = 0.0f;
  gr::RenderState2D m_renderState;
  gr::Rect m_viewport;
  math::float3x4 m_customTransform;
  bool m_customTransformEnabled = false;
  math::float4x4 m_projection;
  math::float2 m_fovScaleBias;
  lang::String m_shaderPath;

  // True for the quarter turns, where the sides trade places.
  bool turned() const { return m_orientation == ORIENTATION_90 || m_orientation == ORIENTATION_270; }
};

}  // namespace grtest

#endif
