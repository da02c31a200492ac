// Whole frames of the sample game, played on its built bundle headless on Mesa at 480 x 320:
// - a frame of its busiest level as the renderer draws it, leaving out the pixels that cannot show,
//   beside the very same frame with every pixel drawn (the renderer's path before it saved pixels),
//   on the offscreen surface and on the shell's own screen;
// - a frame of its busiest level (HILLSIDE 3) with a pebble thrown into the towers: the scripts,
//   the physics, the drawing and Mesa's flush (glFinish), beside the very same frame with the
//   drawing functions the scripts call made to do nothing (the screen is still cleared, presented
//   and flushed); the difference is the drawing's share;
// - the same frame with 1,000 extra wooden cubes in a pile beside it with 100, for the growth with
//   the number of bodies;
// - the same frame on the shell's own screen (the offscreen window, the context drawing straight
//   into it), presented as the shell presents it, beside the very same frame whose present is a
//   bare swap of the window: the present's own cost.
// Every iteration is one frame; the level is opened and the pebble thrown again every
// FRAMES_PER_ROUND frames, outside the timing. A frame's time is the process's CPU time, Mesa's
// rasterizer threads included (the benchmarks' manual time: the "Time" column and the ratios); each
// side also reports its median and 99th percentile in milliseconds.

#include "BenchSupport.h"
#include "LevelWorldProbe.h"
#include "RatioReporter.h"
#include "ScratchGame.h"

#include <GameApp.h>
#include <host/Application.h>
#include <host/GLContext.h>
#include <host/Window.h>

#include <SDL.h>

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

const float STEP = 1.0f / 60;
const int FRAMES_PER_ROUND = 240;

// Where the sample's menus and launcher take touches at 480 x 320 (sample/README.md).
const int TITLE[] = {240, 160};
const int BUSIEST_LEVEL_CARD[] = {391, 147};
const int DRAG_FROM[] = {200, 200};
const int DRAG_TO[] = {145, 230};

// Makes every drawing function the sample's scripts call do nothing.
const char* const SKIP_DRAWING = R"(
local function none() end
drawBackgroundNative, drawGameNative, drawForegroundNative, drawRect, drawLine2D = none, none, none, none, none
_G.res.drawSprite, _G.res.drawString = none, none
)";

// A pile of wooden cubes right of the towers, columns of ten resting on the ground.
std::string pileOf(int cubes) {
  return "for i = 0, " + std::to_string(cubes - 1) +
         " do\n"
         "  local name = 'pile' .. i\n"
         "  createBox(name, 'cube_wood', 31 + (i % 10) * 1.0, -0.6 - _G.math.floor(i / 10) * 1.0, 0.8, 0.8, "
         "0.6, "
         "0.7, 0.2, true, false, 1)\n"
         "  objects.world[name].material = 'wood' objects.world[name].strength = 10\n"
         "end\n";
}

double processCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The sample game on its bundle, driven through the application's own input and frames.
class SampleGame : public bench::ScratchGame {
 public:
  explicit SampleGame(gr::Context* context) : ScratchGame("sample-frame", VE_BUNDLE_DIR), m_context(context) {
    start(context);
    run("_G.io.write = function() end");  // the game's log of throws and scores
  }

  void frame() { app().update(STEP, m_context, 3); }
  void tap(const int* point) {
    app().mouseMove(point[0], point[1]);
    app().keyDown(framework::App::KEY_LBUTTON);
    frame();
    app().keyUp(framework::App::KEY_LBUTTON);
    frame();
  }
  // The busiest level from its start, with extra cubes, and the pebble thrown into the towers: the
  // first time from the title, later through the pause dialog's RETRY.
  void playRound(int extraCubes) {
    static const int PAUSE[] = {455, 20}, RETRY[] = {240, 214};
    if (m_inLevel) {
      tap(PAUSE);
      tap(RETRY);
    } else {
      tap(TITLE);
      tap(BUSIEST_LEVEL_CARD);
      m_inLevel = true;
    }
    if (extraCubes > 0) run(pileOf(extraCubes));
    app().mouseMove(DRAG_FROM[0], DRAG_FROM[1]);
    app().keyDown(framework::App::KEY_LBUTTON);
    frame();
    app().mouseMove(DRAG_TO[0], DRAG_TO[1]);
    frame();
    app().keyUp(framework::App::KEY_LBUTTON);
    frame();
  }

 private:
  gr::Context* m_context;
  bool m_inLevel = false;
};

// The shell's screen at 480 x 320 pixels: the offscreen window and its GL context, which draws
// straight into the window's framebuffer; present ends each frame.
struct WindowScreen {
  explicit WindowScreen(void (*present)()) {
    host::Options options;
    options.headless = true;
    options.fixedFrameStep = true;  // frames are not paced
    options.screenScale = 1;
    host::Application::shared().applyOptions(options);
    window = std::make_unique<host::Window>(host::Rect{0, 0, bench::SCREEN_WIDTH, bench::SCREEN_HEIGHT});
    gl = host::GLContext::create(1);
    if (!gl || !host::GLContext::setCurrent(gl.get()))
      throw std::runtime_error("no GL context for the window");
    const host::Letterbox box = window->framebufferPlacement().box;
    EAGLBackbufferFrameBuffer = 0;
    gr::EAGLBackbufferPlacement = {0, box.x, box.y, box.width, box.height};
    context = static_cast<gr::EGL_Context*>(gr::EGL_createContext(bench::SCREEN_WIDTH, bench::SCREEN_HEIGHT,
                                                                  gr::Context::ORIENTATION_0, present));
  }
  ~WindowScreen() {
    context = nullptr;
    host::GLContext::setCurrent(nullptr);
  }

  std::unique_ptr<host::Window> window;
  std::unique_ptr<host::GLContext> gl;
  lang::Ptr<gr::EGL_Context> context;
};

void presentAsTheShell() {
  host::GLContext::current()->presentRenderbuffer();
}

void swapOnly() {
  SDL_GL_SwapWindow(host::Window::main()->sdlWindow());
}

struct ShellScreen : WindowScreen {
  ShellScreen() : WindowScreen(presentAsTheShell) {}
};

struct BareSwapScreen : WindowScreen {
  BareSwapScreen() : WindowScreen(swapOnly) {}
};

// What the frames draw: the game's picture as the renderer draws it, leaving out the pixels that cannot
// show; the same picture with every pixel drawn, as the renderer drew it before it saved any; nothing.
enum class Drawing { SAVING_PIXELS, EVERY_PIXEL, NOTHING };

// Frames of the busiest level on Screen, waiting for GL after each.
template <class Screen = bench::OffscreenScreen>
void playFrames(benchmark::State& state, int extraCubes, Drawing drawing = Drawing::SAVING_PIXELS) {
  Screen screen;
  screen.context->setPixelSavingEnabled(drawing != Drawing::EVERY_PIXEL);
  SampleGame game(screen.context.get());
  if (drawing == Drawing::NOTHING) game.run(SKIP_DRAWING);
  std::vector<double> frameSeconds;
  int frameInRound = 0;
  for (auto _ : state) {
    if (frameInRound++ % FRAMES_PER_ROUND == 0) {
      state.PauseTiming();
      game.playRound(extraCubes);
      state.ResumeTiming();
    }
    const double before = processCpuSeconds();
    game.frame();
    gr::gl().finish();
    frameSeconds.push_back(processCpuSeconds() - before);
    state.SetIterationTime(frameSeconds.back());
  }
  std::sort(frameSeconds.begin(), frameSeconds.end());
  state.counters["median_ms"] = frameSeconds[frameSeconds.size() / 2] * 1e3;
  state.counters["p99_ms"] = frameSeconds[frameSeconds.size() * 99 / 100] * 1e3;
  state.counters["bodies"] = float(LevelWorldProbe::physics(game.scripts().world()).GetBodyCount());
}

void BM_BusiestLevelFrame(benchmark::State& state) {
  playFrames(state, 0);
}

void BM_BusiestLevelFrameEveryPixel(benchmark::State& state) {
  playFrames(state, 0, Drawing::EVERY_PIXEL);
}

void BM_BusiestLevelFrameWithoutDrawing(benchmark::State& state) {
  playFrames(state, 0, Drawing::NOTHING);
}

void BM_Frame1000Cubes(benchmark::State& state) {
  playFrames(state, 1000);
}

void BM_Frame100Cubes(benchmark::State& state) {
  playFrames(state, 100);
}

void BM_FramePresentedByTheShell(benchmark::State& state) {
  playFrames<ShellScreen>(state, 0);
}

void BM_FramePresentedByTheShellEveryPixel(benchmark::State& state) {
  playFrames<ShellScreen>(state, 0, Drawing::EVERY_PIXEL);
}

void BM_FramePresentedByABareSwap(benchmark::State& state) {
  playFrames<BareSwapScreen>(state, 0);
}

void registerPair(const std::string& name, benchmark::internal::Function* engine,
                  benchmark::internal::Function* baseline) {
  for (const auto& [role, side] :
       {std::pair(bench::RatioReporter::ENGINE, engine), std::pair(bench::RatioReporter::BASELINE, baseline)})
    benchmark::RegisterBenchmark((name + "/" + role).c_str(), side)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
}

}  // namespace

int main(int argc, char** argv) {
  setenv("ALSOFT_DRIVERS", "null", 0);  // the sample makes an audio output
  registerPair("busiest_level_frame_vs_without_drawing", BM_BusiestLevelFrame,
               BM_BusiestLevelFrameWithoutDrawing);
  registerPair("busiest_level_frame_saving_pixels_vs_every_pixel", BM_BusiestLevelFrame,
               BM_BusiestLevelFrameEveryPixel);
  registerPair("frame_presented_saving_pixels_vs_every_pixel", BM_FramePresentedByTheShell,
               BM_FramePresentedByTheShellEveryPixel);
  registerPair("frame_1000_vs_100_extra_cubes", BM_Frame1000Cubes, BM_Frame100Cubes);
  registerPair("frame_presented_vs_bare_swap", BM_FramePresentedByTheShell, BM_FramePresentedByABareSwap);
  // Manual time: the ratios compare the process's CPU time per frame.
  return bench::runBenchmarks(argc, argv, bench::Clock::REAL_TIME);
}
