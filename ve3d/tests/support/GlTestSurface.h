#ifndef VE3D_TESTS_GLTESTSURFACE_H
#define VE3D_TESTS_GLTESTSURFACE_H

#include <cstdint>
#include <vector>

// An offscreen OpenGL ES 1.1 screen for tests and benchmarks: a context on Mesa's surfaceless EGL platform
// whose own framebuffer object (RGBA8 colour, 16-bit depth) plays the view's framebuffer. Making one makes
// its context current, publishes its framebuffer as EAGLBackbufferFrameBuffer and resets the back end's GL
// state record to a fresh context's state.
class GlTestSurface {
 public:
  GlTestSurface(int width, int height);
  ~GlTestSurface();
  GlTestSurface(const GlTestSurface&) = delete;
  GlTestSurface& operator=(const GlTestSurface&) = delete;

  int width() const { return m_width; }
  int height() const { return m_height; }
  unsigned int framebuffer() const { return m_framebuffer; }

  // Pixel (x, y) of the surface, y counted from the top, as 0xAARRGGBB. Reads the surface's own framebuffer
  // whatever is bound, and binds back what was.
  uint32_t pixel(int x, int y) const;
  // The whole surface as 0xAARRGGBB words, top row first.
  std::vector<uint32_t> pixels() const;

  // The present callback to hand to gr::EGL_createContext: counts the frames presented and, when asked to,
  // keeps a copy of the surface as it was presented.
  static void present();
  int presentCount() const { return sm_presentCount; }
  void setCaptureOnPresent(bool capture) { sm_captureOnPresent = capture; }
  const std::vector<uint32_t>& presentedPixels() const { return sm_presented; }

 private:
  int m_width;
  int m_height;
  void* m_context;
  unsigned int m_framebuffer;
  unsigned int m_colorBuffer;
  unsigned int m_depthBuffer;

  static GlTestSurface* sm_current;
  static int sm_presentCount;
  static bool sm_captureOnPresent;
  static std::vector<uint32_t> sm_presented;

  void createFramebuffer();
  std::vector<uint32_t> readRows(int y, int rows) const;
};

#endif
