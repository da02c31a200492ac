// 1,000, 10,000 and 50,000 sprites from one sheet per frame on an offscreen 480 x 320 screen: through
// gr::EGL_Image::draw and the context's 2D batcher, beside the same quads built by hand into client arrays
// and drawn with one glDrawArrays. Reports CPU time per sprite, GL calls and page faults per frame and the
// ratio of the two at each size.
#include "BenchSupport.h"
#include "GlCallRecorder.h"
#include "RatioReporter.h"

#include <gr/Image.h>
#include <gr/ogles/EGL_State.h>
#include <gr/ogles/EGL_Texture.h>
#include <gr/ogles/GlFunctions.h>
#include <lang/Ptr.h>

#include <benchmark/benchmark.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using bench::SCREEN_HEIGHT;
using bench::SCREEN_WIDTH;

const int MAX_SPRITES = 50000;
const int SHEET_SIDE = 256;
const int CELL = 16;

struct Sprite {
  float x;
  float y;
  int cellX;
  int cellY;
};

// The same scattered sprites for both paths; a frame of n sprites draws the first n.
const std::vector<Sprite>& sprites() {
  static const std::vector<Sprite> all = [] {
    std::mt19937 random(42);
    std::vector<Sprite> list(MAX_SPRITES);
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

struct SpriteRange {
  const Sprite* first;
  const Sprite* last;
  const Sprite* begin() const { return first; }
  const Sprite* end() const { return last; }
};

SpriteRange spritesOf(int count) {
  return {sprites().data(), sprites().data() + count};
}

// The screen, the context and the sheet: made once, shared by both paths.
struct Scene {
  bench::OffscreenScreen screen;
  lang::Ptr<gr::Image> sheet =
      screen.context->createImage(SHEET_SIDE, SHEET_SIDE, 0, gr::SurfaceFormat::A8B8G8R8, nullptr);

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

void engineFrame(Scene& scene, int count) {
  bench::frame(scene.screen.context, [&] {
    for (const Sprite& s : spritesOf(count))
      scene.sheet->draw(scene.screen.context, s.x, s.y, s.cellX, s.cellY, CELL, CELL, CELL, CELL);
  });
}

// The baseline: the same quads as two triangles each, in normalised device coordinates, with the sheet bound
// and blending set once, drawn from client memory in one call.
struct RawArrays {
  std::vector<float> positions;
  std::vector<float> textureCoordinates;

  RawArrays() {
    positions.reserve(size_t(MAX_SPRITES) * 6 * 3);
    textureCoordinates.reserve(size_t(MAX_SPRITES) * 6 * 2);
  }

  // Through the context's GL state cache, so that the engine's frames find GL as the cache says.
  void prepare(Scene& scene) {
    gr::EGL_State& state = gr::EGL_State::sm_current;
    state.setActiveTexture(GL_TEXTURE0);
    state.bindTexture(static_cast<gr::EGL_Texture*>(scene.sheet->getTexture())->textureObject());
    state.setTexture2DEnabled(true);
    state.setEnabled(GL_BLEND, true);
    state.setBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    state.setEnabled(GL_DEPTH_TEST, false);
    state.setEnabled(GL_CULL_FACE, false);
    state.bindArrayBuffer(0);
    state.setClientArrayEnabled(GL_VERTEX_ARRAY, true);
    state.setClientActiveTexture(GL_TEXTURE0);
    state.setClientArrayEnabled(GL_TEXTURE_COORD_ARRAY, true);
    state.setClientArrayEnabled(GL_COLOR_ARRAY, false);
  }

  void corner(float x, float y, float u, float v) {
    positions.insert(positions.end(), {2.f * x / SCREEN_WIDTH - 1.f, 1.f - 2.f * y / SCREEN_HEIGHT, 0.001f});
    textureCoordinates.insert(textureCoordinates.end(), {u, v});
  }

  void frame(int count) {
    const gr::GlFunctions& gl = gr::gl();
    positions.clear();
    textureCoordinates.clear();
    for (const Sprite& s : spritesOf(count)) {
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
    gl.drawArrays(GL_TRIANGLES, 0, count * 6);
    gl.finish();
  }
};

int glCallsOf(const std::function<void()>& frame) {
  GlCallRecorder recorder;
  frame();
  return int(recorder.calls().size());
}

// Frames of count sprites timed after one that lets the pooled memory settle.
template <class Frame>
void timeFrames(benchmark::State& state, int count, Frame frame) {
  frame();
  const int glCalls = glCallsOf(frame);
  const long faultsBefore = bench::minorFaults();
  for (auto _ : state) frame();
  state.counters["faults_per_frame"] = bench::faultsPerIteration(faultsBefore);
  state.counters["cpu_per_sprite"] = bench::cpuPerItem(count);
  state.counters["gl_calls_per_frame"] = glCalls;
}

template <int COUNT>
void BM_EngineSprites(benchmark::State& state) {
  Scene& scene = Scene::get();
  timeFrames(state, COUNT, [&] { engineFrame(scene, COUNT); });
}

template <int COUNT>
void BM_RawClientArrays(benchmark::State& state) {
  Scene& scene = Scene::get();
  RawArrays raw;
  raw.prepare(scene);
  timeFrames(state, COUNT, [&] { raw.frame(COUNT); });
}

std::string pairName(int count) {
  return "sprites_" + std::to_string(count);
}

template <int... COUNTS>
void registerSizes() {
  (bench::RatioReporter::registerPair(pairName(COUNTS), BM_EngineSprites<COUNTS>, BM_RawClientArrays<COUNTS>),
   ...);
}

}  // namespace

int main(int argc, char** argv) {
  registerSizes<1000, 10000, 50000>();
  return bench::runBenchmarks(argc, argv, bench::Clock::CPU_TIME);
}
