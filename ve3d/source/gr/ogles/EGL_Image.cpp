/*
 * Draws a texture, or parts of it, as screen-space quads. Each draw turns its rectangle into four
 * device positions, drops it if it is off screen, and otherwise hands it to the context's batcher
 * with this image and a shader. Plain rectangles go to the batcher's render, while a region can be
 * split into parts that are queued one by one.
 */
#include <gr/ogles/EGL_Image.h>

#include <gr/ogles/EGL_Context.h>
#include <gr/ogles/EGL_RenderBatcher.h>

namespace gr {

// The texture is rounded up to powers of two while m_width and m_height keep the requested size: a
// 100 x 60 image gets a 128 x 64 texture. The context must outlive the image, whose destructor
// uses it.
EGL_Image::EGL_Image(EGL_Context* context, int width, int height, int mipLevels, SurfaceFormat format,
                     Palette* palette)
    : m_context(context),
      m_texture(context->createTexture(nextPowerOfTwo(width), nextPowerOfTwo(height), mipLevels, format,
                                       palette, 0)),
      m_width(width),
      m_height(height) {}

EGL_Image::~EGL_Image() {
  EGL_RenderBatcher* batcher = m_context->getBatcher();
  // Members are still alive in the destructor body, so a pending batch can draw with m_texture one
  // last time.
  if (batcher->getImage() == this) batcher->flush();
}

int EGL_Image::nextPowerOfTwo(int n) {
  // Copies the highest set bit into all lower ones, then adds one: 100 goes through 99 and 127 to
  // 128. Subtracting first keeps exact powers, so 64 stays 64; 0 wraps around to 0.
  unsigned int v = unsigned(n) - 1;
  v |= v >> 1;
  v |= v >> 2;
  v |= v >> 4;
  v |= v >> 8;
  v |= v >> 16;
  return int(v + 1);
}

void EGL_Image::draw(Context* context, float x, float y, int srcX, int srcY, int srcWidth, int srcHeight,
                     float width, float height) {
  // Coordinates are fractions of the texture, not of m_width: with a 128 wide texture, srcX 32
  // gives 0.25.
  float textureWidth = float(m_texture->width());
  float textureHeight = float(m_texture->height());
  float left = float(srcX) / textureWidth;
  float right = float(srcX + srcWidth) / textureWidth;
  float top = float(srcY) / textureHeight;
  float bottom = float(srcY + srcHeight) / textureHeight;
  const math::float2 uv[4] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
  draw(context, x, y, width, height, uv);
}

void EGL_Image::draw(Context*, float x, float y, float width, float height, const math::float2* uv) {
  math::float3 positions[4];
  if (!placeCorners(x, y, 0.f, 0.f, width, height, positions)) return;
  m_context->getBatcher()->render(EGL_RenderBatcher::TEXTURED_QUADS, getShader(), positions, uv, nullptr,
                                  this, 1);
}

void EGL_Image::draw(Context* context, float x, float y, float width, float height,
                     const ImageRegion& region) {
  if (!m_context->isPixelSavingEnabled()) {
    draw(context, x, y, width, height, region.textureCoordinates());
    return;
  }
  math::float3 positions[4];
  // Testing the whole rectangle first skips an invisible image before it is counted or split.
  if (!placeCorners(x, y, 0.f, 0.f, width, height, positions)) return;
  ++m_context->statistics.renderedImages;
  Shader* shader = shaderFor(region);
  EGL_RenderBatcher* batcher = m_context->getBatcher();
  for (const ImageRegion::Part& part : region.parts()) {
    // Part edges are fractions of the rectangle: left 0.25 of a width of 200 starts at offset 50.
    // The same fractions pick the texture coordinates, which keeps the parts aligned.
    if (!placeCorners(x, y, part.left * width, part.top * height, part.right * width, part.bottom * height,
                      positions))
      continue;
    const math::float2 uv[4] = {
        region.textureCoordinate(part.left, part.top), region.textureCoordinate(part.right, part.top),
        region.textureCoordinate(part.left, part.bottom), region.textureCoordinate(part.right, part.bottom)};
    batcher->queue(EGL_RenderBatcher::TEXTURED_QUADS, shader, positions, uv, nullptr, this, 1);
  }
}

// Fills positions in the order top left, top right, bottom left, bottom right, which the uv arrays
// must match. They are filled even when the result is false.
bool EGL_Image::placeCorners(float x, float y, float left, float top, float right, float bottom,
                             math::float3 positions[4]) const {
  const RenderState2D& state = m_context->getRenderState2D();
  const float corners[4][2] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
  const EGL_Context::ScreenToDevice toDevice = m_context->screenToDevice();
  for (int i = 0; i < 4; ++i) {
    math::float2 screen = state.placeCorner(x, y, corners[i][0], corners[i][1]);
    positions[i] = toDevice(screen.x, screen.y);
  }
  return !EGL_Context::isOffScreen(positions, 4);
}

// Blending leaves the pixels of an opaque region as they are: such a region joins a pending blended batch
// of this image rather than costing a draw call of its own.
Shader* EGL_Image::shaderFor(const ImageRegion& region) {
  Shader* blended = getShader();
  // An alpha factor other than 1 needs blending even where the region itself is opaque.
  if (!region.isOpaque() || m_context->getRenderState2D().alphaFactor != 1.f ||
      m_context->getBatcher()->continues(blended, this))
    return blended;
  return m_context->getSharedShader(EGL_Context::SHADER_SPRITE);
}

void EGL_Image::blt(int x, int y, const void* data, int pitch, int level, int width, int height,
                    const SurfaceFormat& format, const void* palette, const SurfaceFormat& paletteFormat) {
  m_texture->blt(x, y, data, pitch, level, width, height, format, palette, paletteFormat);
}

Shader* EGL_Image::getShader() const {
  return m_context->getSharedShader(m_texture->format().hasAlpha() ? EGL_Context::SHADER_SPRITE_ALPHA
                                                                   : EGL_Context::SHADER_SPRITE);
}

}  // namespace gr
