#ifndef VE3D_TESTS_RECORDING2DCONTEXT_H
#define VE3D_TESTS_RECORDING2DCONTEXT_H

// A rendering context for tests of 2D drawing where the coordinates are the point: createImage
// makes images that record every draw call into the context's list, with a texture of a chosen
// size (or none). Everything else is the null context's.

#include "NullContext.h"

#include <gr/Image.h>
#include <gr/Texture.h>
#include <lang/String.h>
#include <math/float2.h>

#include <string>
#include <utility>
#include <vector>

namespace recording2d {

struct DrawCall {
  std::string image;
  float x = 0, y = 0, width = 0, height = 0;
  // Drawn by texture coordinates (uv) or by source rectangle (src).
  bool byTextureCoordinates = false;
  math::float2 uv[4];
  int srcX = 0, srcY = 0, srcWidth = 0, srcHeight = 0;
};

class FakeTexture : public gr::Texture {
 public:
  FakeTexture(int width, int height) : m_width(width), m_height(height) {}
  int width() const override { return m_width; }
  int height() const override { return m_height; }
  gr::SurfaceFormat format() const override { return gr::SurfaceFormat::A8R8G8B8; }
  void blt(int, int, const void*, int, int, int, int, const gr::SurfaceFormat&, const void*,
           const gr::SurfaceFormat&) override {}
  void clear() override {}
  gr::Rect rect() const override { return gr::Rect(m_width, m_height); }
  void getData(void** data, int* size) const override {
    *data = nullptr;
    *size = 0;
  }
  const lang::String& getName() const override { return m_name; }
  void setName(const lang::String& name) override { m_name = name; }

 private:
  int m_width;
  int m_height;
  lang::String m_name;
};

class RecordingImage : public gr::Image {
 public:
  // textureWidth 0 makes an image without a texture.
  RecordingImage(const std::string& name, int textureWidth, int textureHeight, std::vector<DrawCall>* draws)
      : m_name(name), m_draws(draws) {
    if (textureWidth > 0) m_texture = new FakeTexture(textureWidth, textureHeight);
  }

  using gr::Image::draw;

  void draw(gr::Context*, float x, float y, int srcX, int srcY, int srcWidth, int srcHeight, float width,
            float height) override {
    DrawCall call = start(x, y, width, height);
    call.srcX = srcX;
    call.srcY = srcY;
    call.srcWidth = srcWidth;
    call.srcHeight = srcHeight;
    m_draws->push_back(call);
  }
  void draw(gr::Context*, float x, float y, float width, float height, const math::float2* uv) override {
    DrawCall call = start(x, y, width, height);
    call.byTextureCoordinates = true;
    for (int i = 0; i < 4; ++i) call.uv[i] = uv[i];
    m_draws->push_back(call);
  }
  void blt(int, int, const void*, int, int, int, int, const gr::SurfaceFormat&, const void*,
           const gr::SurfaceFormat&) override {}
  void clear() override {}
  int width() const override { return m_texture ? m_texture->width() : 0; }
  int height() const override { return m_texture ? m_texture->height() : 0; }
  gr::SurfaceFormat format() const override { return gr::SurfaceFormat::A8R8G8B8; }
  void getData(void** data, int* size) const override {
    *data = nullptr;
    *size = 0;
  }
  gr::Texture* getTexture() const override { return m_texture; }

 private:
  std::string m_name;
  std::vector<DrawCall>* m_draws;
  lang::Ptr<FakeTexture> m_texture;

  DrawCall start(float x, float y, float width, float height) const {
    DrawCall call;
    call.image = m_name;
    call.x = x;
    call.y = y;
    call.width = width;
    call.height = height;
    return call;
  }
};

typedef std::vector<std::pair<float, float>> Corners;

// A 320 x 480 screen turned to landscape (480 x 320).
class Recording2DContext : public grtest::NullContext {
 public:
  Recording2DContext() : NullContext(320, 480, ORIENTATION_270) {}

  // Size of the texture behind every image created from now on; width 0 for none.
  int textureWidth = 128;
  int textureHeight = 64;
  std::vector<std::string> createdImages;
  std::vector<DrawCall> draws;

  using NullContext::createImage;
  gr::Image* createImage(const lang::String& name) override {
    createdImages.push_back(name.c_str());
    return new RecordingImage(name.c_str(), textureWidth, textureHeight, &draws);
  }

  // Where each draw since the last clearing put its image's top left corner, in order.
  Corners drawnCorners() const {
    Corners corners;
    for (const DrawCall& call : draws) corners.push_back({call.x, call.y});
    return corners;
  }
};

}  // namespace recording2d

#endif
