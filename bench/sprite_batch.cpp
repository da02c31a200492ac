// 10,000 sprites from one sheet per frame on an offscreen 480 x 320 screen: through gr::EGL_Image::draw and
// the context's 2D batcher, beside the same quads built by hand into client arrays and drawn with one
// glDrawArrays. Reports CPU time per sprite, GL calls per frame and the ratio of the two.
#include "GlCallRecorder.h"
#include "GlTestSurface.h"

#include <gr/Image.h>
#include <gr/ogles/EGL_Context.h>
#include <gr/ogles/EGL_Texture.h>
#include <gr/ogles/GlFunctions.h>
#include <lang/Ptr.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

const int SPRITES = 10000;
const int SCREEN_WIDTH = 480;
const int SCREEN_HEIGHT = 320;
const int SHEET_SIDE = 256;
const int CELL = 16;

struct Sprite {
  float x;
  float y;
  int cellX;
  int cellY;
};

// The same scattered sprites for both paths.
const std::vector<Sprite>& sprites() {
  static const std::vector<Sprite> all = [] {
    std::mt19937 random(42);
    std::vector<Sprite> list(SPRITES);
    for (Sprite& s : list) {
      s.x = float(random() % (SCREEN_WIDTH - CELL));
      s.y = float(random() % (SCREEN_HEIGHT - CELL));
      s.cellX = int(random() % (SHEET_SIDE / CELL)) * CELL;
      s.cellY = int(random() % (SHEET_SIDE / CELL)) * CELL;
    }
    return list;
  }();
  return all;
}

// The screen, the context and the sheet: made once, shared by both paths.
struct Scene {
  GlTestSurface surface{SCREEN_WIDTH, SCREEN_HEIGHT};
  lang::Ptr<gr::EGL_Context> context = static_cast<gr::EGL_Context*>(gr::EGL_createContext(
      SCREEN_WIDTH, SCREEN_HEIGHT, gr::Context::ORIENTATION_0, &GlTestSurface::present));
  lang::Ptr<gr::Image> sheet =
      context->createImage(SHEET_SIDE, SHEET_SIDE, 0, gr::SurfaceFormat::A8B8G8R8, nullptr);

  Scene() {
    std::vector<uint32_t> pixels(SHEET_SIDE * SHEET_SIDE);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0x80000000u | uint32_t(i * 2654435761u >> 8);
    sheet->blt(0, 0, pixels.data(), SHEET_SIDE * 4, 0, SHEET_SIDE, SHEET_SIDE, sheet->format(), nullptr,
               gr::SurfaceFormat());
  }

  static Scene& get() {
    static Scene scene;
    return scene;
  }
};

void engineFrame(Scene& scene) {
  scene.context->clear(0xFF000000, true, false, false);
  for (const Sprite& s : sprites())
    scene.sheet->draw(scene.context, s.x, s.y, s.cellX, s.cellY, CELL, CELL, CELL, CELL);
  scene.context->present();
  gr::gl().finish();
}

// The baseline: the same quads as two triangles each, in normalised device coordinates, with the sheet bound
// and blending set once, drawn from client memory in one call.
struct RawArrays {
  std::vector<float> positions;
  std::vector<float> textureCoordinates;

  RawArrays() {
    positions.reserve(size_t(SPRITES) * 6 * 3);
    textureCoordinates.reserve(size_t(SPRITES) * 6 * 2);
  }

  void prepare(Scene& scene) {
    const gr::GlFunctions& gl = gr::gl();
    GLuint texture = static_cast<gr::EGL_Texture*>(scene.sheet->getTexture())->textureObject();
    gl.activeTexture(GL_TEXTURE0);
    gl.bindTexture(GL_TEXTURE_2D, texture);
    gl.enable(GL_TEXTURE_2D);
    gl.enable(GL_BLEND);
    gl.blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl.disable(GL_DEPTH_TEST);
    gl.disable(GL_CULL_FACE);
    gl.enableClientState(GL_VERTEX_ARRAY);
    gl.clientActiveTexture(GL_TEXTURE0);
    gl.enableClientState(GL_TEXTURE_COORD_ARRAY);
  }

  void corner(float x, float y, float u, float v) {
    positions.insert(positions.end(), {2.f * x / SCREEN_WIDTH - 1.f, 1.f - 2.f * y / SCREEN_HEIGHT, 0.001f});
    textureCoordinates.insert(textureCoordinates.end(), {u, v});
  }

  void frame() {
    const gr::GlFunctions& gl = gr::gl();
    positions.clear();
    textureCoordinates.clear();
    for (const Sprite& s : sprites()) {
      float u0 = float(s.cellX) / SHEET_SIDE, u1 = float(s.cellX + CELL) / SHEET_SIDE;
      float v0 = float(s.cellY) / SHEET_SIDE, v1 = float(s.cellY + CELL) / SHEET_SIDE;
      corner(s.x, s.y, u0, v0);
      corner(s.x + CELL, s.y, u1, v0);
      corner(s.x, s.y + CELL, u0, v1);
      corner(s.x, s.y + CELL, u0, v1);
      corner(s.x + CELL, s.y, u1, v0);
      corner(s.x + CELL, s.y + CELL, u1, v1);
    }
    gl.clear(GL_COLOR_BUFFER_BIT);
    gl.vertexPointer(3, GL_FLOAT, 0, positions.data());
    gl.texCoordPointer(2, GL_FLOAT, 0, textureCoordinates.data());
    gl.drawArrays(GL_TRIANGLES, 0, SPRITES * 6);
    gl.finish();
  }
};

int glCallsOf(const std::function<void()>& frame) {
  GlCallRecorder recorder;
  frame();
  return int(recorder.calls().size());
}

void report(benchmark::State& state, int glCalls) {
  state.counters["cpu_per_sprite"] = benchmark::Counter(
      SPRITES, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["gl_calls_per_frame"] = glCalls;
}

void BM_EngineSprites(benchmark::State& state) {
  Scene& scene = Scene::get();
  engineFrame(scene);  // the pooled primitive and the state record settle in the first frame
  int glCalls = glCallsOf([&] { engineFrame(scene); });
  for (auto _ : state) engineFrame(scene);
  report(state, glCalls);
}

void BM_RawClientArrays(benchmark::State& state) {
  Scene& scene = Scene::get();
  RawArrays raw;
  raw.prepare(scene);
  int glCalls = glCallsOf([&] { raw.frame(); });
  for (auto _ : state) raw.frame();
  report(state, glCalls);
  // The context's state record no longer describes GL: it must not draw again.
  scene.context = nullptr;
}

BENCHMARK(BM_EngineSprites)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawClientArrays)->Unit(benchmark::kMillisecond);

// Prints the runs as usual and keeps their CPU times for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> cpuTimes;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) cpuTimes[run.benchmark_name()] = run.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto engine = reporter.cpuTimes.find("BM_EngineSprites");
  auto raw = reporter.cpuTimes.find("BM_RawClientArrays");
  if (engine != reporter.cpuTimes.end() && raw != reporter.cpuTimes.end())
    std::printf("engine / raw client arrays, CPU time per frame: %.2f\n", engine->second / raw->second);
  return 0;
}
