#ifndef MASKEDIMAGE_H
#define MASKEDIMAGE_H

#include <lang/Array.h>
#include <lang/Object.h>
#include <lang/Ptr.h>
#include <math/float4.h>

namespace game {
class Sprite;
}
namespace gr {
class Context;
class Image;
class Shader;
}  // namespace gr

// Level objects whose look is a texture image cut to the shape of a sprite: the sprite gives only
// the shape (its alpha), the image the colour, laid out in level coordinates so that neighbouring
// objects sharing an image show it as one continuous texture. The level drawing queues one quad per
// object with add and draws the whole queue with render: one draw call of one dynamic primitive,
// positions already in device coordinates.
//
// The queue holds one image and one mask sheet image: every queued quad is drawn with those of the
// last add. Both must stay alive until the next render. Main thread only.
class MaskedImage : public lang::Object {
 public:
  // Makes the masking shader for the context's platform ("sprite-straightalpha" for 1 and 6,
  // "2d-sprite-alpha-masked" for 5 and 7, none otherwise): a missing template raises
  // gr::GraphicsException. Without a shader render draws nothing.
  explicit MaskedImage(gr::Context* context);
  ~MaskedImage() override;
  MaskedImage(const MaskedImage&) = delete;
  MaskedImage& operator=(const MaskedImage&) = delete;

  // Queues the quad of mask placed with its pivot at (x, y) under the context's current 2D render
  // state, filled with image. A quad wholly off screen is dropped, and so is one that cannot be
  // drawn: a null image or mask, a mask whose sheet has no image, an image of zero size, or an
  // image or sheet image without a texture.
  void add(float x, float y, gr::Image* image, game::Sprite* mask);
  // Draws the queued quads (only the render state's alpha factor is read now) and empties the
  // queue; with nothing queued it does nothing at all.
  void render();

  // The queue, as render would draw it: six vertices a quad (two triangles).
  int vertexCount() const { return m_positions.size(); }
  const lang::Array<math::float4>& positions() const { return m_positions; }
  const lang::Array<math::float4>& imageCoordinates() const { return m_imageCoords; }
  const lang::Array<math::float4>& maskCoordinates() const { return m_maskCoords; }
  gr::Image* image() const { return m_image; }
  gr::Image* maskImage() const { return m_maskImage; }
  gr::Shader* shader() const { return m_shader; }

 private:
  gr::Context* m_context;
  lang::Ptr<gr::Shader> m_shader;
  gr::Image* m_image;
  gr::Image* m_maskImage;
  lang::Array<math::float4> m_positions;
  lang::Array<math::float4> m_imageCoords;
  lang::Array<math::float4> m_maskCoords;

  void clearQueue();
};

#endif
