#ifndef GR_OGLES_EGL_CONTEXT_H
#define GR_OGLES_EGL_CONTEXT_H

#include <gr/Context.h>
#include <gr/SortBuffer.h>
#include <gr/ogles/EGL_RenderBatcher.h>
#include <lang/Array.h>
#include <lang/Ptr.h>
#include <lang/String.h>
#include <math/float3.h>

#include <cstdint>

// GL framebuffer name of the screen: the platform view writes it whenever it builds its framebuffer, and
// drawing returns to it from a texture target.
extern unsigned int EAGLBackbufferFrameBuffer;

namespace img {
class ImageReader;
}

namespace gr {

// Where the screen's portrait picture lies in the framebuffer EAGLBackbufferFrameBuffer names when that
// is a window's own: shown turned clockwise by quarterTurns and scaled into the box (x, y, width, height)
// of the window's pixels, y from the bottom. An empty box: the framebuffer is the portrait screen itself.
struct ScreenPlacement {
  int quarterTurns = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Written by the platform view with EAGLBackbufferFrameBuffer; a context takes it up at its next scene.
extern ScreenPlacement EAGLBackbufferPlacement;

class EGL_Primitive;
class EGL_Shader;
class EGL_Texture;

// The OpenGL ES 1.1 fixed-function rendering device of a portrait-native screen that may be turned to any of
// four orientations. All GL state goes through EGL_State::sm_current; all 2D drawing goes through the
// batcher, which every state change that queued items depend on flushes.
class EGL_Context : public Context {
 public:
  // The 2D shaders the context makes on first use and shares with every image.
  enum SharedShader { SHADER_SPRITE_PLAIN, SHADER_SPRITE_ALPHAPLAIN, SHADER_SPRITE, SHADER_SPRITE_ALPHA };

  // width and height of the screen in portrait; present is called at the end of present().
  EGL_Context(int width, int height, OrientationType orientation, void (*present)());
  ~EGL_Context() override;

  Shader* createShader(const lang::String& name, int flags) override;
  Palette* createPalette(int entries) override;
  Texture* createTexture(const lang::String& name) override;
  Texture* createTexture(int width, int height, int mipLevels, const SurfaceFormat& format, Palette* palette,
                         int usage) override;
  CubeTexture* createCubeTexture(const lang::String& name) override;
  Image* createImage(const lang::String& name) override;
  Image* createImage(int width, int height, int mipLevels, const SurfaceFormat& format,
                     Palette* palette) override;
  Primitive* createPrimitive(Primitive::PrimType type, const VertexFormat& format, int vertices, int indices,
                             UsageFlags usage) override;
  Primitive* getDynamicPrimitive(Primitive::PrimType type, const VertexFormat& format, int vertices,
                                 int indices) override;

  void begin2D() override {}
  void end2D() override {}
  void drawLine2D(unsigned int color, int x0, int y0, int x1, int y1, int width) override;
  void drawLine2D(unsigned int, int*, int, int) override {}
  void drawCircle2D(unsigned int, int, int, int, int) override {}
  void fillTriangle2D(unsigned int, int, int, int, int, int, int) override {}
  void fillRect2D(unsigned int color, int x, int y, int width, int height) override;
  void fillCircle2D(unsigned int, int, int, int) override {}
  void texturizeTriangle2D(Image*, const math::float4&, int, int, int, int, int, int) override {}
  void texturizeRect2D(Image* image, const math::float4& uv, int x, int y, int width, int height) override;
  void texturizeCircle2D(Image*, const math::float4&, int, int, int) override {}

  RenderState2D& getRenderState2D() override { return m_renderState2D; }
  const Rect& viewport() const override { return m_viewport; }
  SurfaceFormat surfaceFormat() const override { return SurfaceFormat(SurfaceFormat::R5G6B5); }
  int width() const override;
  int height() const override;
  int nativeWidth() const override { return m_nativeWidth; }
  int nativeHeight() const override { return m_nativeHeight; }
  float time() const override { return m_time; }
  const math::float3x4& customModelTransform() const override { return m_customModelTm; }
  bool customModelTransformEnabled() const override { return m_customModelTmEnabled; }
  const math::float4x4& projectionTransform() const override { return m_projTm; }
  const math::float2& getFovScaleBias() const override { return m_fovScaleBias; }
  PlatformType platform() const override { return PLATFORM_OPENGL_ES_11; }
  OrientationType orientation() const override { return m_orientation; }
  bool ready() const override { return true; }
  const lang::String& shaderPath() const override { return m_shaderPath; }

  void setRenderState2D(const RenderState2D& state) override { m_renderState2D = state; }
  void setViewport(const Rect& rect) override;
  void setClipRect(const Rect& rect) override;
  void setRenderTarget(Texture* target) override;
  void setWireframeEnabled(bool) override {}
  void setOrientation(OrientationType orientation) override;
  void setFovScaleBias(const math::float2& scaleBias) override { m_fovScaleBias = scaleBias; }
  void setCustomModelTransform(const math::float3x4& transform) override { m_customModelTm = transform; }
  void setCustomModelTransformEnabled(bool enabled) override { m_customModelTmEnabled = enabled; }
  void setPerspectiveProjection(float horizontalFov, float front, float back, float aspect) override;
  void setOrthographicProjection() override;
  void setProjection(const math::float4x4& projection) override;
  void setTime(float time) override { m_time = time; }
  void setShaderPath(const lang::String& path) override { m_shaderPath = path; }
  void reset(int width, int height) override;
  void setNativeSize(int width, int height) override;
  // Takes up a new placement of the screen (EAGLBackbufferPlacement).
  void beginScene() override;
  void endScene() override {}
  void reloadShaders() override {}
  void present() override;
  void clear(unsigned int color, bool target, bool depth, bool stencil) override;
  void capture(const lang::String&) override {}
  void flipWindingOrder() override;
  void hibernateContext() override;
  void resumeContext() override;

  EGL_RenderBatcher* getBatcher() { return &m_batcher; }

  // Whether drawing leaves out the pixels it can: an image region drawn only where it can show anything
  // and, when opaque, without blending; a colour clear left out when the first 2D batch after it covers
  // everything it would colour; depth and stencil cleared only once a draw tests depth. On at first; off,
  // every draw and clear is made whole at once (for telling whether a picture owes something to these
  // savings).
  void setPixelSavingEnabled(bool enabled);
  bool isPixelSavingEnabled() const { return m_pixelSaving; }
  // A clear waits for what it is needed by: its colour for the next draw, its depth and stencil for the
  // next draw that tests depth (testsDepth).
  void drawPendingClear(bool testsDepth);
  // The same before a 2D batch (which tests no depth): the colour is left out when the batch draws without
  // blending and its first quad (device corners top-left, top-right, bottom-left, bottom-right) covers,
  // under the batch's clip, everything the clear would colour.
  void drawPendingClearUnder(const math::float3* firstQuad, const Rect& clip, bool blends);

  void setWorldMatrix(const math::float4x4& m);
  void setViewMatrix(const math::float4x4& m);
  const math::float4x4& worldMatrix() const { return m_worldTm; }
  // Loads the view matrix as GL's model-view matrix (for light positions).
  void applyViewMatrix();
  // Loads view x world, positions first scaled by scaleBias.x and moved by (y, z, w).
  void applyModelViewMatrix(const math::float4& scaleBias);

  // Appends a template that createShader clones.
  void addShaderTemplate(Shader* shader);
  // Forgets a texture that is being destroyed.
  void removeTexture(Texture* texture);
  // Every live texture the context made, in creation order.
  const lang::Array<EGL_Texture*>& textures() const { return m_textures; }
  // The shared 2D shader, made on first use.
  Shader* getSharedShader(SharedShader which);

  // What triangle sorting uses.
  void setCameraPosition(const math::float4& position) { m_cameraPosition = position; }
  const math::float4& cameraPosition() const { return m_cameraPosition; }
  const math::float4x4* boneMatrices() const { return m_boneMatrices; }
  int boneMatrixCount() const { return m_boneMatrixCount; }
  SortBuffer& sortBuffer() { return m_sortBuffer; }

  // Logical screen pixels to normalised device coordinates at the depth of 2D drawing, under the render
  // state's scale; made once per drawing call.
  struct ScreenToDevice {
    float scaleX;
    float scaleY;
    math::float3 operator()(float x, float y) const {
      return math::float3(scaleX * x - 1.f, scaleY * y + 1.f, 0.001f);
    }
  };
  ScreenToDevice screenToDevice() const;
  // Whether an item with these device positions misses the screen (touching only its left or bottom edge
  // still counts as on it).
  static bool isOffScreen(const math::float3* positions, int count);

  // A colour word 0xAARRGGBB as red, green, blue and alpha in 0 to 1.
  static void getColorF(uint32_t color, float rgba[4]);

 private:
  SortBuffer m_sortBuffer;
  lang::Array<lang::Ptr<EGL_Shader>> m_shaderTemplates;
  lang::Array<lang::Ptr<EGL_Primitive>> m_dynamicPrimitives;
  EGL_RenderBatcher m_batcher;
  RenderState2D m_renderState2D;
  math::float4x4 m_worldTm;
  math::float4x4 m_viewTm;
  math::float4x4 m_projTm;
  math::float4x4 m_worldViewTm;
  math::float3x4 m_customModelTm;
  Rect m_viewport;
  int m_width;
  int m_height;
  int m_nativeWidth;
  int m_nativeHeight;
  int m_frontFace;
  bool m_customModelTmEnabled;
  bool m_worldViewDirty;
  OrientationType m_orientation;
  Texture* m_renderTarget;
  float m_time;
  math::float2 m_fovScaleBias;
  lang::String m_shaderPath;
  lang::Ptr<Shader> m_sharedShaders[4];
  lang::Array<EGL_Texture*> m_textures;
  void (*m_presentFunc)();
  math::float4 m_cameraPosition;
  const math::float4x4* m_boneMatrices;
  int m_boneMatrixCount;
  bool m_pixelSaving;

  // A part of a clear made but not drawn yet: its GL buffer bits (0: none) and clip.
  struct PendingClear {
    unsigned int buffers = 0;
    Rect clip;
  };
  PendingClear m_pendingColorClear;
  float m_pendingClearColor[4] = {};
  PendingClear m_pendingDepthClear;  // depth and stencil

  // A viewport or scissor box as GL takes it.
  struct GlBox {
    int x;
    int y;
    int width;
    int height;
  };

  // A logical rectangle turned into the framebuffer's portrait orientation, y from the bottom (of the render
  // target, when one is set), and placed on the screen's framebuffer.
  GlBox toGlBox(const Rect& r) const;
  // The part of a clear under clip that reaches the screen or the render target (the bars around a placed
  // screen are the window's).
  Rect clearedArea(const Rect& clip) const;
  // A new part of a clear: the pending one is drawn first unless the new one clears all it would.
  void replacePendingClear(PendingClear& pending, const PendingClear& replacement);
  void drawClear(const PendingClear& clear);
  // A box of the portrait screen as the placement puts it on the screen's framebuffer.
  GlBox placeOnScreen(const GlBox& portrait) const;
  Rect toPortrait(const Rect& r) const;
  void setWholeViewport();
  // Corner (u, v) of a shape placed at (x, y), in logical screen pixels.
  math::float2 placeCorner(float x, float y, float u, float v) const;
  // Places the four corners of a w x h shape at (x, y); false when they miss the screen.
  bool placeRect(int x, int y, int w, int h, math::float2 screen[4], math::float3 device[4]) const;
  // The shader of lines and filled rectangles for a colour; converts the colour for the batcher.
  Shader* coloredItemShader(uint32_t color, math::float4& rgba255);
  template <class Resource>
  void uploadLevels(img::ImageReader& reader, Resource& resource, const SurfaceFormat& format,
                    int32_t& memoryCounter);
};

// The factory of the one rendering device: the context with the built-in shader templates.
Context* EGL_createContext(int width, int height, Context::OrientationType orientation, void (*present)());

// The format the back end stores for a requested one: a format GL takes stays; any other becomes the smallest
// one GL takes that keeps every channel bit (palettes, floats and DXT 8 bits a channel), ETC1 and PVRTC
// decoded in software where the driver lacks them. Formats without colours (depth) stay, and GL cannot hold
// them.
SurfaceFormat convertToCompatibleSurfaceFormat(const SurfaceFormat& format);

// Makes the back end decode ETC1 in software even where the driver takes it, so that path can be exercised on
// any driver.
void setSoftwareETC1Forced(bool forced);

}  // namespace gr

#endif
