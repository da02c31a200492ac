/*
 * Turns 2D drawing into plain data that a test can compare. The context hands each named image a
 * pointer to its own draw list, and both draw overloads of the image append a DrawCall there, so
 * calls from different images end up in one list in drawing order. The images do not own that
 * list, which means the context has to outlive any image that is still drawn. Render state,
 * viewport and clip rectangle are stored and can be read back, while the remaining setters leave
 * the getters at fixed or default values.
 */
#ifndef VE3D_TESTS_RECORDING2DCONTEXT_H
#define VE3D_TESTS_RECORDING2DCONTEXT_H

// A rendering context for tests of 2D drawing where the coordinates are the point: createImage
// makes images that record every draw call into the context's list, with a texture of a chosen
// size (or none). Everything else does nothing.

#include <gr/Context.h>
#include <gr/Image.h>
#include <gr/Texture.h>
#include <lang/String.h>
#include <math/float2.h>

#include <string>
#include <vector>

namespace recording2d {

// One draw call as the image received it. byTextureCoordinates tells which source description was
// filled in: uv when true, the src fields when false.
struct DrawCall {
  // The name given to createImage, including whatever folder the caller put in front.
  std::string image;
  float x = 0, y = 0, width = 0, height = 0;
  // Drawn by texture coordinates (uv) or by source rectangle (src).
  bool byTextureCoordinates = false;
  math::float2 uv[4];
  int srcX = 0, srcY = 0, srcWidth = 0, srcHeight = 0;
};

// A texture that has a size and a name but no pixels. Code that computes texture coordinates from
// width() and height() works with it, while blt and clear change nothing.
class FakeTexture : public gr::Texture {
 public:
  FakeTexture(int width, int height) : m_width(width), m_height(height) {}
  int width() const override { return m_width; }
  int height() const override { return m_height; }
  gr::SurfaceFormat format() const override { return gr::SurfaceFormat::A8R8G8B8; }
  void blt(int, int, const void*, int, int, int, int, const gr::SurfaceFormat&, const void*,
           const gr::SurfaceFormat&) override {}
  void clear() override {}
  gr::Rect rect() const override { return gr::Rect(m_width, m_height); }
  // Reports null data of size 0. Both pointers are written without a check, so the caller must
  // pass valid ones.
  void getData(void** data, int* size) const override {
    *data = nullptr;
    *size = 0;
  }
  const lang::String& getName() const override { return m_name; }
  void setName(const lang::String& name) override { m_name = name; }

 private:
  int m_width;
  int m_height;
  lang::String m_name;
};

class RecordingImage : public gr::Image {
 public:
  // textureWidth 0 makes an image without a texture.
  RecordingImage(const std::string& name, int textureWidth, int textureHeight, std::vector<DrawCall>* draws)
      : m_name(name), m_draws(draws) {
    // Without a texture m_texture stays null, and getTexture, width and height then answer null, 0
    // and 0. The height is not looked at when deciding this.
    if (textureWidth > 0) m_texture = new FakeTexture(textureWidth, textureHeight);
  }

  // The source rectangle form. Values are stored exactly as passed, neither clipped to the texture
  // nor scaled, so a test sees the caller's own arithmetic.
  void draw(gr::Context*, float x, float y, int srcX, int srcY, int srcWidth, int srcHeight, float width,
            float height) override {
    DrawCall call = start(x, y, width, height);
    call.srcX = srcX;
    call.srcY = srcY;
    call.srcWidth = srcWidth;
    call.srcHeight = srcHeight;
    m_draws->push_back(call);
  }
  void draw(gr::Context*, float x, float y, float width, float height, const math::float2* uv) override {
    DrawCall call = start(x, y, width, height);
    call.byTextureCoordinates = true;
    // Reads four coordinates, so uv must point at no fewer. They are copied because the caller's
    // array need not outlive the call.
    for (int i = 0; i < 4; ++i) call.uv[i] = uv[i];
    m_draws->push_back(call);
  }
  void blt(int, int, const void*, int, int, int, int, const gr::SurfaceFormat&, const void*,
           const gr::SurfaceFormat&) override {}
  void clear() override {}
  int width() const override { return m_texture ? m_texture->width() : 0; }
  int height() const override { return m_texture ? m_texture->height() : 0; }
  gr::SurfaceFormat format() const override { return gr::SurfaceFormat::A8R8G8B8; }
  void getData(void** data, int* size) const override {
    *data = nullptr;
    *size = 0;
  }
  // The image keeps its reference through m_texture; the raw pointer handed out is good for as
  // long as something holds the texture.
  gr::Texture* getTexture() const override { return m_texture; }

 private:
  std::string m_name;
  // Borrowed from the context, never deleted here.
  std::vector<DrawCall>* m_draws;
  lang::Ptr<FakeTexture> m_texture;

  // Fills the part that both draw overloads share. The source fields keep their defaults until the
  // caller sets them.
  DrawCall start(float x, float y, float width, float height) const {
    DrawCall call;
    call.image = m_name;
    call.x = x;
    call.y = y;
    call.width = width;
    call.height = height;
    return call;
  }
};

class Recording2DContext : public gr::Context {
 public:
  // Size of the texture behind every image created from now on; width 0 for none.
  int textureWidth = 128;
  // Matters only while textureWidth is positive, since an image without a texture reports height
  // 0.
  int textureHeight = 64;
  // Grows by one name per createImage call by name, even when the name repeats, so its size shows
  // how often an image was really requested.
  std::vector<std::string> createdImages;
  // Never cleared by the context itself: a test that wants the calls of one step empties it first.
  std::vector<DrawCall> draws;

  gr::Image* createImage(const lang::String& name) override {
    createdImages.push_back(name.c_str());
    // The texture size is fixed at this moment, and changing textureWidth later does not affect
    // images already made. The image stores the address of draws, so copying the context would
    // leave existing images recording into the original.
    return new RecordingImage(name.c_str(), textureWidth, textureHeight, &draws);
  }

  gr::Shader* createShader(const lang::String&, int) override { return nullptr; }
  gr::Palette* createPalette(int) override { return nullptr; }
  gr::Texture* createTexture(const lang::String&) override { return nullptr; }
  gr::Texture* createTexture(int, int, int, const gr::SurfaceFormat&, gr::Palette*, int) override {
    return nullptr;
  }
  gr::CubeTexture* createCubeTexture(const lang::String&) override { return nullptr; }
  // Unlike the overload by name, this one makes no image and leaves no trace in createdImages.
  gr::Image* createImage(int, int, int, const gr::SurfaceFormat&, gr::Palette*) override { return nullptr; }
  gr::Primitive* createPrimitive(gr::Primitive::PrimType, const gr::VertexFormat&, int, int,
                                 UsageFlags) override {
    return nullptr;
  }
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
  // A writable reference to the state that setRenderState2D replaces, so changes made through it
  // are visible to the next reader.
  gr::RenderState2D& getRenderState2D() override { return m_renderState; }
  const gr::Rect& viewport() const override { return m_viewport; }
  gr::SurfaceFormat surfaceFormat() const override { return gr::SurfaceFormat::A8R8G8B8; }
  // A landscape screen of 480 x 320 on a native portrait one of 320 x 480, which agrees with the
  // quarter turn reported by orientation().
  int width() const override { return 480; }
  int height() const override { return 320; }
  int nativeWidth() const override { return 320; }
  int nativeHeight() const override { return 480; }
  float time() const override { return 0.0f; }
  // The matching setter is empty, so this stays as default-constructed whatever the tested code
  // sets. The same holds for the projection, the fov scale and bias, and the shader path.
  const math::float3x4& customModelTransform() const override { return m_customTransform; }
  bool customModelTransformEnabled() const override { return false; }
  const math::float4x4& projectionTransform() const override { return m_projection; }
  const math::float2& getFovScaleBias() const override { return m_fovScaleBias; }
  PlatformType platform() const override { return PLATFORM_OPENGL_ES_11; }
  OrientationType orientation() const override { return ORIENTATION_270; }
  bool ready() const override { return true; }
  const lang::String& shaderPath() const override { return m_shaderPath; }
  void setRenderState2D(const gr::RenderState2D& state) override { m_renderState = state; }
  void setViewport(const gr::Rect& rect) override { m_viewport = rect; }
  // Goes to the public clipRect and leaves the clip inside m_renderState alone. A test has to
  // check the one that the tested code writes.
  void setClipRect(const gr::Rect& rect) override { clipRect = rect; }
  void setRenderTarget(gr::Texture*) override {}
  void setWireframeEnabled(bool) override {}
  void setOrientation(OrientationType) override {}
  void setFovScaleBias(const math::float2&) override {}
  void setCustomModelTransform(const math::float3x4&) override {}
  void setCustomModelTransformEnabled(bool) override {}
  void setPerspectiveProjection(float, float, float, float) override {}
  void setOrthographicProjection() override {}
  void setProjection(const math::float4x4&) override {}
  void setTime(float) override {}
  void setShaderPath(const lang::String&) override {}
  void reset(int, int) override {}
  void setNativeSize(int, int) override {}
  void beginScene() override {}
  void endScene() override {}
  void reloadShaders() override {}
  void present() override {}
  void clear(unsigned int, bool, bool, bool) override {}
  void capture(const lang::String&) override {}
  void flipWindingOrder() override {}

  gr::Rect clipRect;

 private:
  gr::RenderState2D m_renderState;
  gr::Rect m_viewport;
  math::float3x4 m_customTransform;
  math::float4x4 m_projection;
  math::float2 m_fovScaleBias;
  lang::String m_shaderPath;
};

}  // namespace recording2d

#endif
