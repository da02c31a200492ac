/*
 * Stands in for the renderer and the application, so that the shell's behaviour can be checked
 * without drawing anything. A test sets public members such as the readiness, the clock or the
 * frame callback, lets the shell run, and then reads back what was recorded: counters and sizes in
 * the context, lines of text in the application. The two classes share no state; the context
 * reaches the application only as an argument of its frame update, where it is ignored. Events
 * accumulate in one log, in order of arrival, until a test takes them out.
 */
#ifndef VE3D_TESTS_SHELLTESTSUPPORT_H
#define VE3D_TESTS_SHELLTESTSUPPORT_H

// A rendering context and an application that only record what the shell does to them, and a
// scratch folder per test.

#include <framework/App.h>
#include <gr/Context.h>
#include <host/Paths.h>
#include <lang/Exception.h>
#include <math/float2.h>
#include <math/float3x4.h>
#include <math/float4x4.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace shelltest {

// A fresh folder for the running test alone (CTest runs tests side by side).
inline std::string testFolder() {
  // Null when no test is running, so the function may be called only from a test or its fixture,
  // not from a static initialiser.
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  // Parameterised tests have slashes in their names: "Sizes/Shell.Turns/0" becomes
  // "Sizes_Shell.Turns_0", one folder instead of nested ones.
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  const std::string folder = std::string(VE_TEST_WORK_DIR) + "/" + name;
  // Drops what an earlier run left. A second call within the same test empties the folder again,
  // so call it once and keep the result.
  std::system(("rm -rf '" + folder + "'").c_str());
  host::Paths::makeDirectories(folder);
  return folder;
}

// The stored size is that of the unturned screen; width() and height() exchange the two at a
// quarter turn. Everything that would create a resource returns null and the drawing calls do
// nothing.
class StubContext : public gr::Context {
 public:
  // The size is given unturned: 320, 480 with ORIENTATION_270 makes width() 480 and height() 320.
  StubContext(int width, int height, OrientationType orientation)
      : m_nativeWidth(width), m_nativeHeight(height), m_orientation(orientation) {}

  bool isReady = true;
  // Moves only when setTime or the test writes it; present() does not advance it.
  float clock = 0;
  int presents = 0;
  // The last arguments of setNativeSize, zero until then. They are separate from the size given to
  // the constructor, which nativeWidth() and nativeHeight() do not report.
  int nativeSizeWidth = 0, nativeSizeHeight = 0;
  // The arguments of every reset in order, as passed and before any turning.
  std::vector<std::pair<int, int>> resets;

  bool ready() const override { return isReady; }
  float time() const override { return clock; }
  void setTime(float t) override { clock = t; }
  OrientationType orientation() const override { return m_orientation; }
  void setOrientation(OrientationType o) override { m_orientation = o; }
  // Worked out on each call, so a change of orientation shows at once without a reset.
  int width() const override { return turned() ? m_nativeHeight : m_nativeWidth; }
  int height() const override { return turned() ? m_nativeWidth : m_nativeHeight; }
  int nativeWidth() const override { return nativeSizeWidth; }
  int nativeHeight() const override { return nativeSizeHeight; }
  void setNativeSize(int w, int h) override {
    nativeSizeWidth = w;
    nativeSizeHeight = h;
  }
  // Takes the unturned size too: after reset(640, 960) at a quarter turn, width() is 960.
  void reset(int w, int h) override {
    resets.emplace_back(w, h);
    m_nativeWidth = w;
    m_nativeHeight = h;
  }
  void present() override { ++presents; }

  // Code run against this context has to cope with null from each of the creating methods.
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
  // Hands out the member itself, so changes made through the reference last, whereas
  // setRenderState2D drops its argument.
  gr::RenderState2D& getRenderState2D() override { return m_renderState; }
  const gr::Rect& viewport() const override { return m_viewport; }
  gr::SurfaceFormat surfaceFormat() const override { return gr::SurfaceFormat(gr::SurfaceFormat::A8R8G8B8); }
  const math::float3x4& customModelTransform() const override { return m_modelTransform; }
  bool customModelTransformEnabled() const override { return false; }
  const math::float4x4& projectionTransform() const override { return m_projection; }
  const math::float2& getFovScaleBias() const override { return m_fovScaleBias; }
  PlatformType platform() const override { return PLATFORM_OPENGL_ES_11; }
  const lang::String& shaderPath() const override { return m_shaderPath; }
  void setRenderState2D(const gr::RenderState2D&) override {}
  void setViewport(const gr::Rect&) override {}
  void setClipRect(const gr::Rect&) override {}
  void setRenderTarget(gr::Texture*) override {}
  void setWireframeEnabled(bool) override {}
  void setFovScaleBias(const math::float2&) override {}
  void setCustomModelTransform(const math::float3x4&) override {}
  void setCustomModelTransformEnabled(bool) override {}
  void setPerspectiveProjection(float, float, float, float) override {}
  void setOrthographicProjection() override {}
  void setProjection(const math::float4x4&) override {}
  // Kept, unlike the viewport, projection and other drawing state set around it, so shaderPath()
  // returns the last path.
  void setShaderPath(const lang::String& path) override { m_shaderPath = path; }
  void beginScene() override {}
  void endScene() override {}
  void reloadShaders() override {}
  void clear(unsigned int, bool, bool, bool) override {}
  void capture(const lang::String&) override {}
  void flipWindingOrder() override {}

 private:
  int m_nativeWidth, m_nativeHeight;
  OrientationType m_orientation;
  gr::RenderState2D m_renderState;
  gr::Rect m_viewport;
  math::float3x4 m_modelTransform;
  math::float4x4 m_projection;
  math::float2 m_fovScaleBias;
  lang::String m_shaderPath;

  bool turned() const { return m_orientation == ORIENTATION_90 || m_orientation == ORIENTATION_270; }
};

// Records every event the shell delivers, one line each, and whether it was deleted.
class StubApp : public framework::App {
 public:
  explicit StubApp(framework::OSInterface* os) : App(os) {}
  // The log goes away with the object, so the deletion is reported through a flag that the test
  // owns and that must outlive the application.
  ~StubApp() override {
    if (deletedFlag) *deletedFlag = true;
  }

  std::vector<std::string> log;
  std::vector<float> steps;  // dt of every frame
  // Null means that nobody is told of the deletion.
  bool* deletedFlag = nullptr;
  // Called inside each frame, after the step is recorded.
  std::function<void()> onUpdate;

  // The step and the log line come first, so onUpdate already finds its own frame in both and may
  // add events after it.
  void update(float dt, gr::Context*, int flags) override {
    steps.push_back(dt);
    record("update " + std::to_string(flags));
    if (onUpdate) onUpdate();
  }
  void keyDown(KeyType key) override { record(std::string("keyDown ") + toString(key)); }
  void keyUp(KeyType key) override { record(std::string("keyUp ") + toString(key)); }
  void orientationChanged() override { record("orientationChanged"); }
  void resolutionChanged() override { record("resolutionChanged"); }
  void mouseMove(int x, int y) override { record("mouseMove " + point(x, y)); }
  // Recorded before the base class handles the touch, so that whatever it raises on this object in
  // turn follows the touch in the log. The other touch methods and activate keep the same order.
  void touchBegan(const framework::TouchEvent& t) override {
    record("touchBegan " + touch(t));
    App::touchBegan(t);
  }
  void touchMoved(const framework::TouchEvent& t) override {
    record("touchMoved " + touch(t));
    App::touchMoved(t);
  }
  void touchEnded(const framework::TouchEvent& t) override {
    record("touchEnded " + touch(t));
    App::touchEnded(t);
  }
  void activate(bool active) override {
    record(std::string("activate ") + (active ? "true" : "false"));
    App::activate(active);
  }
  // Reports success and, unlike activate, does not pass the call on to App.
  bool activateAudio(bool active) override {
    record(std::string("activateAudio ") + (active ? "true" : "false"));
    return true;
  }

  // The log since the last call.
  std::vector<std::string> take() {
    // Swapping leaves the log empty, so consecutive calls return separate stretches of events.
    std::vector<std::string> taken;
    taken.swap(log);
    return taken;
  }

 private:
  void record(const std::string& line) { log.push_back(line); }
  static std::string point(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
  // Finger 1 at 240, 160 reads "1 240,160".
  static std::string touch(const framework::TouchEvent& t) {
    return std::to_string(t.id) + " " + point(t.x, t.y);
  }
};

using Log = std::vector<std::string>;

}  // namespace shelltest

#endif
