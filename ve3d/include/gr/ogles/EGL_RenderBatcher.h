#ifndef GR_OGLES_EGL_RENDERBATCHER_H
#define GR_OGLES_EGL_RENDERBATCHER_H

#include <gr/RenderState2D.h>
#include <gr/VertexFormat.h>
#include <lang/Ptr.h>
#include <math/float2.h>
#include <math/float3.h>
#include <math/float4.h>

#include <cstdint>

namespace gr {

class EGL_Context;
class Image;
class Primitive;
class Shader;

// Collects the 2D items of a context (already in normalised device coordinates) and draws each run of
// compatible items (same kind, image, shader, clip, blend fields, alpha factor and, for lines, width) with
// one dynamic primitive. Each vertex is written once, straight into the storage of that primitive.
class EGL_RenderBatcher {
 public:
  enum Type { LINES, COLORED_QUADS, TEXTURED_QUADS };

  explicit EGL_RenderBatcher(EGL_Context* context);
  EGL_RenderBatcher(const EGL_RenderBatcher&) = delete;
  EGL_RenderBatcher& operator=(const EGL_RenderBatcher&) = delete;

  // Queues one item: 2 vertices for lines, corners top-left, top-right, bottom-left, bottom-right for quads.
  // textureCoordinates and colors (0 to 255 per channel) may be null. Draws the pending batch first when the
  // item does not fit it.
  void render(Type type, Shader* shader, const math::float3* positions,
              const math::float2* textureCoordinates, const math::float4* colors, Image* image,
              int lineWidth);
  // Queues the item as render does without counting it in renderedImages: a further part of one image's draw.
  void queue(Type type, Shader* shader, const math::float3* positions, const math::float2* textureCoordinates,
             const math::float4* colors, Image* image, int lineWidth);
  // Whether textured quads of image drawn with shader would join the pending batch.
  bool continues(Shader* shader, Image* image) const;
  // Appends the item to the batch without the fit test, starting the batch when it is empty.
  void add(Type type, Shader* shader, const math::float3* positions, const math::float2* textureCoordinates,
           const math::float4* colors, Image* image, int lineWidth);
  // Draws the pending batch, if any, and empties it.
  void flush();
  // Empties the pending batch without drawing it.
  void reset();
  // The pending batch's image, or null.
  Image* getImage() const { return m_image; }
  // The pending batch's shader, or null.
  Shader* getShader() const { return m_shader; }
  // The primitive the pending batch is written into, or null: no one else may be handed it meanwhile.
  const Primitive* pendingPrimitive() const { return m_primitive; }

 private:
  RenderState2D m_renderState;
  Type m_type;
  EGL_Context* m_context;
  lang::Ptr<Image> m_image;
  lang::Ptr<Shader> m_shader;
  int m_lineWidth;
  // The batch's vertices: m_vertices of them written so far into m_primitive's arrays (null when absent).
  Primitive* m_primitive;
  VertexFormat m_format;
  int m_vertices;
  math::float3* m_positions;
  math::float2* m_textureCoordinates;
  uint32_t* m_colors;
  // The largest batch of each type so far: a new batch asks for room for as many, so it rarely grows.
  int m_largestBatch[TEXTURED_QUADS + 1];
  // False while flush or reset runs: a flush asked for meanwhile (by the shader's begin, or by an image
  // released by reset) does nothing.
  bool m_idle;

  bool fits(Type type, Shader* shader, Image* image, int lineWidth, bool textured, bool colored) const;
  void start(Type type, Shader* shader, Image* image, int lineWidth, bool textured, bool colored, int count);
  void makeRoom(int count);
  void usePrimitive(Primitive* primitive);
  void draw();
  void drawPendingClear();
};

}  // namespace gr

#endif
