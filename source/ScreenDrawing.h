#ifndef SCREENDRAWING_H
#define SCREENDRAWING_H

#include <gr/Context.h>
#include <gr/RenderState2D.h>
#include <lang/Integer.h>

#include <cstdint>

// Numbers the scripts draw with, as the context takes them: whole pixels and colour components by
// truncation; out-of-range numbers saturate and NaN gives 0, instead of being undefined.
inline int truncatedPixel(float value) {
  return lang::Integer::saturate(value);
}

// Components are not limited: one out of its range spills into its neighbours' bits, as the scripts
// expect. Unsigned arithmetic keeps the shifts defined for negative components.
inline unsigned int packColor(int r, int g, int b, int a) {
  return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// Components 0 to 255.
inline unsigned int byteColor(float r, float g, float b, float a) {
  return packColor(truncatedPixel(r), truncatedPixel(g), truncatedPixel(b), truncatedPixel(a));
}

// Components 0 to 1.
inline unsigned int unitColor(float r, float g, float b, float a) {
  return byteColor(r * 255.0f, g * 255.0f, b * 255.0f, a * 255.0f);
}

// The rectangle from (x0, y0) to (x1, y1) filled in components 0 to 1, under the context's 2D render
// state, or under the default one (which it then keeps) unless keepState. The size is truncated
// from the float extent, not from the truncated corners.
inline void fillScreenRect(gr::Context* context, float r, float g, float b, float a, float x0, float y0,
                           float x1, float y1, bool keepState) {
  if (!keepState) context->getRenderState2D() = gr::RenderState2D();
  context->fillRect2D(unitColor(r, g, b, a), truncatedPixel(x0), truncatedPixel(y0), truncatedPixel(x1 - x0),
                      truncatedPixel(y1 - y0));
}

#endif
