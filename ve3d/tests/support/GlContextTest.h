#ifndef VE3D_TESTS_GLCONTEXTTEST_H
#define VE3D_TESTS_GLCONTEXTTEST_H

#include "GlTestSurface.h"

#include <gr/Primitive.h>
#include <gr/Shader.h>
#include <gr/ogles/EGL_Context.h>
#include <lang/Ptr.h>
#include <math/float4x4.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

// One pass of shader that draws nothing: the GL state it sets stays for what the test looks at.
inline void runPass(gr::Shader& shader) {
  shader.begin();
  shader.beginPass(0);
  shader.endPass();
  shader.end();
}

// Draws primitive in one pass of shader.
inline void drawWith(gr::Primitive& primitive, gr::Shader& shader) {
  primitive.setShader(&shader);
  shader.begin();
  shader.beginPass(0);
  primitive.render();
  shader.endPass();
  shader.end();
}

// The test-name part of an orientation in parameterised tests: "Turned0", "Turned90", ...
inline std::string orientationName(gr::Context::OrientationType orientation) {
  return "Turned" + std::to_string(90 * int(orientation));
}

// Each of the four channels of two 0xAARRGGBB colours within tolerance of each other.
inline bool nearColor(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

// An 0xAARRGGBB colour as the A8B8G8R8 word of the same colour (bytes red, green, blue, alpha).
inline uint32_t toABGR(uint32_t argb) {
  return (argb & 0xFF00FF00u) | (argb >> 16 & 0xFFu) | (argb & 0xFFu) << 16;
}

// A rectangle of screen pixels, for the colours a test expects where.
struct Box {
  int left, top, width, height;
  bool contains(int x, int y) const { return x >= left && x < left + width && y >= top && y < top + height; }
  // Within one pixel of the box's edge, where filtering blends.
  bool nearEdge(int x, int y) const {
    const Box outer{left - 1, top - 1, width + 2, height + 2},
        inner{left + 1, top + 1, width - 2, height - 2};
    return outer.contains(x, y) && !inner.contains(x, y);
  }
};

// What screenShows takes for a pixel whose colour does not matter (filtered edges).
const uint32_t ANY_COLOR = 0x01020304;

// Whether every native pixel of the surface shows, within tolerance per channel, the colour that expected
// gives for the logical pixel of context it displays (found by the turn that maps touches).
inline testing::AssertionResult screenShows(const GlTestSurface& surface, const gr::Context& context,
                                            const std::function<uint32_t(int x, int y)>& expected,
                                            int tolerance = 0) {
  std::vector<uint32_t> pixels = surface.pixels();
  int mismatches = 0;
  std::ostringstream first;
  for (int ny = 0; ny < surface.height(); ++ny)
    for (int nx = 0; nx < surface.width(); ++nx) {
      // The logical pixel is the touch turn of the native pixel's two corners.
      int ax = nx, ay = ny, bx = nx + 1, by = ny + 1;
      context.transformPointToScreen(ax, ay);
      context.transformPointToScreen(bx, by);
      const int x = ax < bx ? ax : bx;
      const int y = ay < by ? ay : by;
      uint32_t want = expected(x, y);
      if (want == ANY_COLOR) continue;
      uint32_t got = pixels[size_t(ny) * surface.width() + nx];
      if (nearColor(want, got, tolerance)) continue;
      if (mismatches++ < 5)
        first << " logical (" << x << ", " << y << ") wants 0x" << std::hex << want << " shows 0x" << got
              << std::dec << ";";
    }
  if (mismatches == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << mismatches << " pixels differ:" << first.str();
}

// A rendering context on a fresh offscreen surface (320 x 480 portrait unless a test asks for another),
// presenting to the surface.
class GlContextTest : public ::testing::Test {
 protected:
  explicit GlContextTest(int width = 320, int height = 480,
                         gr::Context::OrientationType orientation = gr::Context::ORIENTATION_0)
      : surface(width, height), context(makeContext(width, height, orientation)) {}

  static gr::EGL_Context* makeContext(int width, int height, gr::Context::OrientationType orientation) {
    return static_cast<gr::EGL_Context*>(
        gr::EGL_createContext(width, height, orientation, &GlTestSurface::present));
  }

  testing::AssertionResult screenShows(const std::function<uint32_t(int x, int y)>& expected,
                                       int tolerance = 0) {
    return ::screenShows(surface, *context, expected, tolerance);
  }

  GlTestSurface surface;
  lang::Ptr<gr::EGL_Context> context;
};

MATCHER_P2(NearColor, expected, tolerance, "") {
  if (nearColor(uint32_t(arg), uint32_t(expected), tolerance)) return true;
  *result_listener << std::hex << "0x" << uint32_t(arg) << " is not near 0x" << uint32_t(expected);
  return false;
}

// Two matrices equal element for element.
inline testing::AssertionResult SameMatrix(const math::float4x4& expected, const math::float4x4& actual) {
  if (std::memcmp(expected.data(), actual.data(), sizeof(float) * 16) == 0)
    return testing::AssertionSuccess();
  std::ostringstream out;
  for (int i = 0; i < 16; ++i)
    out << expected.data()[i] << "/" << actual.data()[i] << (i % 4 == 3 ? "; " : " ");
  return testing::AssertionFailure() << "expected/actual by row: " << out.str();
}

#endif
