#ifndef BENCH_BENCHSUPPORT_H
#define BENCH_BENCHSUPPORT_H

// What the drawing benchmarks share: the offscreen screen with the engine's context on it, the
// frame around a batch of draws, the CPU time per item counter and the page faults per frame.

#include "GlTestSurface.h"

#include <gr/ogles/EGL_Context.h>
#include <gr/ogles/GlFunctions.h>
#include <lang/Ptr.h>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace bench {

const int SCREEN_WIDTH = 480;
const int SCREEN_HEIGHT = 320;

// An offscreen 480 x 320 screen and the context drawing on it.
struct OffscreenScreen {
  GlTestSurface surface{SCREEN_WIDTH, SCREEN_HEIGHT};
  lang::Ptr<gr::EGL_Context> context = static_cast<gr::EGL_Context*>(gr::EGL_createContext(
      SCREEN_WIDTH, SCREEN_HEIGHT, gr::Context::ORIENTATION_0, &GlTestSurface::present));
};

// One frame around draw: clear, draw, present, and wait for GL so frames do not pile up.
template <class Draw>
void frame(gr::Context* context, Draw draw) {
  context->clear(0xFF000000, true, false, false);
  draw();
  context->present();
  gr::gl().finish();
}

// CPU time per item when every iteration handles items of them.
inline benchmark::Counter cpuPerItem(int items) {
  return benchmark::Counter(items,
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The process's minor page faults so far: a frame at steady state should take next to none.
inline long minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Page faults per iteration, from the count taken before the timed loop.
inline benchmark::Counter faultsPerIteration(long faultsBefore) {
  return benchmark::Counter(double(minorFaults() - faultsBefore), benchmark::Counter::kAvgIterations);
}

}  // namespace bench

#endif
