#ifndef GR_RENDERSTATE2D_H
#define GR_RENDERSTATE2D_H

#include <gr/Rect.h>
#include <math/float2.h>

#include <cmath>
#include <cstdint>

namespace gr {

// The state every 2D drawing operation of the context applies. A corner (u, v) of a shape drawn
// at (x, y) lands at X = x + tx + px + a (u - px) + c (v - py), Y = y + ty + py + b (u - px) +
// d (v - py) (just (x + tx + u, y + ty + v) while angle is 0), and on screen at (sx X, sy Y).
struct RenderState2D {
  // Clip rectangle in logical screen pixels, applied when a 2D batch is drawn.
  Rect clip = Rect(-32000, -32000, 32000, 32000);
  // 2x2 matrix (a, b, c, d) about the pivot: x' = a x + c y, y' = b x + d y.
  float rotation[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  float translation[2] = {0.0f, 0.0f};
  float scale[2] = {1.0f, 1.0f};
  // Rotation centre relative to the drawn shape's position.
  float pivot[2] = {0.0f, 0.0f};

  // Blend fields: not interpreted, only compared when deciding whether draws share a batch.
  bool blendEnabled = true;
  int32_t blendSource = 1;
  int32_t blendDestination = 5;
  bool blendAlphaSeparate = false;
  int32_t blendOperation = 0;
  float blendFactor = 0.0f;

  // Opacity of all 2D drawing.
  float alphaFactor = 1.0f;
  // Rotation angle in radians; 0 selects the path without rotation and pivot.
  float angle = 0.0f;

  // The angle and the rotation matrix (cos, sin, -sin, cos) made from it.
  void setAngle(float radians) {
    const float cosine = std::cos(radians), sine = std::sin(radians);
    angle = radians;
    rotation[0] = cosine;
    rotation[1] = sine;
    rotation[2] = -sine;
    rotation[3] = cosine;
  }

  // Where corner (u, v) of a shape drawn at (x, y) lands, in logical pixels before the scale.
  math::float2 placeCorner(float x, float y, float u, float v) const {
    if (angle == 0.0f) return math::float2(x + translation[0] + u, y + translation[1] + v);
    float du = u - pivot[0];
    float dv = v - pivot[1];
    return math::float2(x + translation[0] + pivot[0] + rotation[0] * du + rotation[2] * dv,
                        y + translation[1] + pivot[1] + rotation[1] * du + rotation[3] * dv);
  }

  // Equal clip, blend fields and alpha factor: draws under either state may share a batch.
  bool sameBatchState(const RenderState2D& o) const {
    return clip == o.clip && blendEnabled == o.blendEnabled && blendSource == o.blendSource &&
           blendDestination == o.blendDestination && blendAlphaSeparate == o.blendAlphaSeparate &&
           blendOperation == o.blendOperation && blendFactor == o.blendFactor && alphaFactor == o.alphaFactor;
  }
};

}  // namespace gr

#endif
