/*
 * Draws images through sprite-shaped masks, as a batch of quads that each carry two sets of
 * texture coordinates. add() places a quad with the context's 2D state of that moment and queues
 * its six vertices; render() later draws the queue with one shader and empties it. The whole queue
 * is drawn with the image and mask sheet of the last quad accepted, so a batch should keep to one
 * image and one mask sheet. The alpha factor is read at render() and applies to the whole batch.
 */
#include <MaskedImage.h>

#include <game/Sprite.h>
#include <game/SpriteSheet.h>
#include <gr/Context.h>
#include <gr/ContextObject.h>
#include <gr/Image.h>
#include <gr/Primitive.h>
#include <gr/RenderState2D.h>
#include <gr/Shader.h>
#include <gr/Texture.h>
#include <gr/VertexFormat.h>
#include <io/PathName.h>
#include <math/float4x4.h>

#include <algorithm>

namespace {

const int VERTICES_PER_QUAD = 6;
// The two triangles of a quad, as corners (0 or 1 for 0 or the width; 0 or 1 for 0 or the height).
const int QUAD_CORNERS[VERTICES_PER_QUAD][2] = {{0, 0}, {1, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 1}};
// The depth every 2D vertex of the context has.
const float DEPTH_2D = 0.001f;

// The template of the masking shader for a platform number, or null for none.
const char* shaderNameFor(int platform) {
  // For a number that is not listed the constructor makes no shader, and render() then drops what
  // was queued.
  switch (platform) {
    case 1:
    case 6:
      return "sprite-straightalpha";
    case 5:
    case 7:
      return "2d-sprite-alpha-masked";
    default:
      return nullptr;
  }
}

// The order of the two coordinate sets matters: render() fills them by layer number.
gr::VertexFormat maskedVertexFormat() {
  gr::VertexFormat format;
  format.addPosition(gr::VertexFormat::FLOAT3);
  format.addTextureCoordinate(gr::VertexFormat::FLOAT2);  // layer 0: the image
  format.addTextureCoordinate(gr::VertexFormat::FLOAT2);  // layer 1: the mask
  return format;
}

}  // namespace

MaskedImage::MaskedImage(gr::Context* context) : m_context(context), m_image(nullptr), m_maskImage(nullptr) {
  if (const char* name = shaderNameFor(context->platform()))
    m_shader = context->createShader(io::PathName(context->shaderPath(), name).path(), 0);
}

MaskedImage::~MaskedImage() = default;

// Queues one quad of the mask's size, with the mask's pivot at (x, y) before the 2D state is
// applied. Input without a usable texture or size is passed over, and the queue stays as it was.
void MaskedImage::add(float x, float y, gr::Image* image, game::Sprite* mask) {
  if (!image || !mask || !mask->getSheet()) return;
  gr::Image* maskImage = mask->getSheet()->getImage();
  const gr::Texture* texture = image->getTexture();
  const gr::Texture* maskTexture = maskImage ? maskImage->getTexture() : nullptr;
  if (!texture || !maskTexture || image->width() <= 0 || image->height() <= 0 || maskTexture->width() <= 0 ||
      maskTexture->height() <= 0)
    return;

  const gr::RenderState2D& state = m_context->getRenderState2D();
  const float a = state.rotation[0], b = state.rotation[1], c = state.rotation[2], d = state.rotation[3];
  const float tx = state.translation[0], ty = state.translation[1];
  const float px = state.pivot[0], py = state.pivot[1];
  // Scales level units to the device range of -1 to 1. At scale 1 and a context width of 800 the
  // factor is 0.0025, so X = 400 becomes 0, the middle. Y is turned over, as device coordinates
  // grow upwards.
  const float toDeviceX = 2.0f * state.scale[0] / float(m_context->width());
  const float toDeviceY = 2.0f * state.scale[1] / float(m_context->height());
  const float w = float(mask->getWidth()), h = float(mask->getHeight());
  const float qx = float(mask->getPivotX()), qy = float(mask->getPivotY());

  // The four corners (0, 0), (w, 0), (0, h), (w, h): their turned offsets and device positions.
  float offsetX[2][2], offsetY[2][2], deviceX[2][2], deviceY[2][2];
  float minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (int j = 0; j < 2; ++j) {
    for (int i = 0; i < 2; ++i) {
      const float cu = i ? w : 0.0f, cv = j ? h : 0.0f;
      // The corner is turned about the state's pivot, which is added back below. Without rotation
      // (a = d = 1, b = c = 0) the pivot cancels out and X is tx + x - qx + cu.
      const float ox = a * (cu - px) + c * (cv - py);
      const float oy = b * (cu - px) + d * (cv - py);
      const float X = tx + px + (x - qx) + ox;
      const float Y = ty + py + (y - qy) + oy;
      offsetX[j][i] = ox;
      offsetY[j][i] = oy;
      deviceX[j][i] = X * toDeviceX - 1.0f;
      deviceY[j][i] = 1.0f - Y * toDeviceY;
      // The first corner seeds the bounds; starting from 0 would stretch them to the middle of the
      // screen and let quads beyond the edge through.
      if ((i | j) == 0) {
        minX = maxX = deviceX[j][i];
        minY = maxY = deviceY[j][i];
      }
      minX = std::min(minX, deviceX[j][i]);
      maxX = std::max(maxX, deviceX[j][i]);
      minY = std::min(minY, deviceY[j][i]);
      maxY = std::max(maxY, deviceY[j][i]);
    }
  }
  // A quad wholly off screen is dropped before the image and mask are taken over, so it does not
  // change what the batch is drawn with.
  if (maxX < -1.0f || maxY < -1.0f || minX >= 1.0f || minY >= 1.0f) return;

  m_image = image;
  m_maskImage = maskImage;
  // The image repeats once per image width of level space (for an image as large as its texture),
  // wherever the quad is on screen: the view's translation does not enter.
  const float imageWidth = float(image->width()), imageHeight = float(image->height());
  const float ku = float(texture->width()) / (imageWidth * imageWidth);
  const float kv = float(texture->height()) / (imageHeight * imageHeight);
  const float mx = float(mask->getPositionInSheetX()), my = float(mask->getPositionInSheetY());
  const float maskTextureWidth = float(maskTexture->width()),
              maskTextureHeight = float(maskTexture->height());
  for (const int* corner : QUAD_CORNERS) {
    const int i = corner[0], j = corner[1];
    m_positions.add(math::float4(deviceX[j][i], deviceY[j][i], DEPTH_2D, 1.0f));
    // The image coordinates use the turned offsets, so the picture keeps to the level's axes while
    // the quad's outline turns. The mask coordinates below use the unturned corners, so the mask
    // turns with the quad.
    m_imageCoords.add(math::float4((x + offsetX[j][i]) * ku, (y + offsetY[j][i]) * kv, 0.0f, 0.0f));
    // The mask's rectangle as a share of its sheet: a mask 32 wide at 64 in a texture 256 wide
    // runs from 0.25 to 0.375.
    m_maskCoords.add(math::float4((mx + (i ? w : 0.0f)) / maskTextureWidth,
                                  (my + (j ? h : 0.0f)) / maskTextureHeight, 0.0f, 0.0f));
  }
}

void MaskedImage::render() {
  const int count = m_positions.size();
  if (count == 0) return;
  // Nothing to draw with: the quads are dropped as if drawn.
  if (!m_shader) {
    clearQueue();
    return;
  }
  const int passes = m_shader->begin();  // draws the pending 2D sprites first, so they stay below
  try {
    gr::Primitive* primitive =
        m_context->getDynamicPrimitive(gr::Primitive::PRIM_TRIANGLE_LIST, maskedVertexFormat(), count, 0);
    if (primitive) {
      {
        // The inner block ends the lock before the primitive is drawn.
        gr::ContextObject::Lock lock(primitive, gr::ContextObject::LOCK_WRITE);
        primitive->setVertexPositions(0, m_positions.data(), count);
        primitive->setVertexTextureCoordinates(0, 0, m_imageCoords.data(), count);
        primitive->setVertexTextureCoordinates(0, 1, m_maskCoords.data(), count);
        primitive->setVertexRangeBegin(0);
        primitive->setVertexRangeEnd(count);
      }
      m_context->setOrthographicProjection();
      m_shader->setTexture("BASEMAP", m_image->getTexture());
      m_shader->setTexture("BASEMAP1", m_maskImage->getTexture());
      m_shader->setFloat("ALPHA_FACTOR", m_context->getRenderState2D().alphaFactor);
      m_shader->setMatrix("PROJTM", m_context->projectionTransform());
      primitive->setShader(m_shader);
      // add() has already put the view's translation, rotation and scale into the vertices, so
      // world and view must add nothing.
      const math::float4x4 identity(1.0f);
      m_shader->setMatrix(gr::Shader::PARAM_WORLDTM, identity);
      m_shader->setMatrix(gr::Shader::PARAM_VIEWTM, identity);
      for (int pass = 0; pass < passes; ++pass) {
        m_shader->beginPass(pass);
        primitive->render();
        m_shader->endPass();
      }
    }
  } catch (...) {
    // begin() needs its end() even when drawing fails, and the queue is emptied so that the failed
    // quads do not return in the next batch.
    m_shader->end();
    clearQueue();
    throw;
  }
  m_shader->end();
  clearQueue();
}

// The three lists are cleared together, since render() takes the count of one for them all.
void MaskedImage::clearQueue() {
  m_positions.clear();
  m_imageCoords.clear();
  m_maskCoords.clear();
  m_image = nullptr;
  m_maskImage = nullptr;
}
