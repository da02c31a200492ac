#include <gr/Context.h>
#include <gr/Rect.h>
#include <hgr/Camera.h>
#include <hgr/ParticleSystem.h>
#include <hgr/ParticleSystemDescription.h>
#include <lang/Float.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace hgr {

using gr::VertexFormat;
using math::float2;
using math::float3;
using math::float3x3;
using math::float3x4;
using math::float4;
using math::float4x4;

namespace {

using Particle = ParticleSystem::Particle;
using Description = ParticleSystem::Description;

// Particles this close behind the front plane are still drawn.
const float NEAR_OFFSET = 1e-05f;
const float MIN_PROJECTED_W = 1e-09f;
// Fixed-point texture coordinates of the indexed renderer.
const float TEXCOORD_UNITS = 4096.0f;
// A primitive counts at most 65535 16-bit indices, six a quad; their vertex numbers then fit too.
const int MAX_INDEXED_QUADS = 0xFFFF / 6;
// Fewest quads a primitive sized for the live particles holds.
const int MIN_GROWN_QUADS = 64;
// The corners K0 to K3 of the two triangles of a six-vertex quad, clockwise as the camera sees them.
const int QUAD_VERTICES[6] = {0, 1, 2, 0, 2, 3};

// One vertex data array of a locked primitive, addressed by vertex number.
class VertexArray {
 public:
  VertexArray(gr::Primitive* primitive, VertexFormat::DataType type) {
    primitive->getVertexDataPtr(type, &m_data, &m_pitch);
  }

  template <class T>
  T* at(int vertex) const {
    return reinterpret_cast<T*>(m_data + static_cast<ptrdiff_t>(vertex) * m_pitch);
  }

 private:
  unsigned char* m_data;
  int m_pitch;
};

// The signed angle from the camera's up axis to the world's up direction as the camera sees it.
float worldUpAngle(const float3x4& cameraWorld) {
  const float3 x = cameraWorld.getColumn(0);
  const float3 y = cameraWorld.getColumn(1);
  const float3 z = cameraWorld.getColumn(2);
  float3 w = math::normalize0(float3(-z.y * z.x, 1.0f - z.y * z.y, -z.y * z.z));
  // Looking straight up or down the world's up direction has no angle: keep the camera's own.
  if (!(math::dot(w, w) > lang::Float::MIN_VALUE)) w = y;
  const float angle = std::acos(std::max(-1.0f, std::min(math::dot(w, y), 1.0f)));
  return math::dot(w, x) < 0.0f ? -angle : angle;
}

float viewAngle(const Description& description, const Camera& camera) {
  return description.textureView == ParticleSystem::VIEW_WORLDUP ? worldUpAngle(camera.worldTransform())
                                                                 : 0.0f;
}

// The texture corners T1 to T4 of a particle's animation frame.
struct FrameCorners {
  float2 corner[4];
};

FrameCorners frameCorners(const Description& description, int frame) {
  const float u = description.frameOffsets[2 * frame];
  const float v = description.frameOffsets[2 * frame + 1];
  const float s = description.frameSize;
  return {{float2(u, v), float2(u + s, v), float2(u + s, v + s), float2(u, v + s)}};
}

// Camera-space half axes of a quad stretched along the particle's velocity.
void stretchedHalfAxes(const Particle& particle, float halfSize, const float3x4& view, float3* e, float3* f) {
  const float3 v = particle.elasticity * view.rotate(particle.velocity);
  *e = v;
  *f = halfSize * math::normalize0(float3(-v.y, v.x, 0.0f));
}

// Camera-space half axes of a sprite lying in the particle's own plane, turned by angle in it.
void alignedHalfAxes(const Particle& particle, float halfSize, float angle, const float3x4& view, float3* e,
                     float3* f) {
  float3x3 basis = particle.basis;
  if (angle != 0.0f) basis = float3x3(basis.getColumn(2), angle) * basis;
  *e = halfSize * view.rotate(basis.getColumn(0));
  *f = halfSize * view.rotate(basis.getColumn(1));
}

// v turned by angle; no trigonometry for the common unturned sprite.
float2 turned(const float2& v, float angle) {
  if (angle == 0.0f) return v;
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  return float2(v.x * c - v.y * s, v.x * s + v.y * c);
}

// Camera-space half axes of a sprite facing the camera, turned by angle.
void facingHalfAxes(float halfSize, float angle, float3* e, float3* f) {
  const float2 x = turned(float2(halfSize, 0.0f), angle);
  const float2 y = turned(float2(0.0f, halfSize), angle);
  *e = float3(x.x, x.y, 0.0f);
  *f = float3(y.x, y.y, 0.0f);
}

// The camera-space corners K0 to K3 of the particle's quad around p, its position in camera space:
// stretched along its velocity, laid in its own plane (aligned) or facing the camera, turned by angle.
void cameraSpaceCorners(const Particle& particle, const float3& p, float angle, bool aligned,
                        const float3x4& view, float3 corners[4]) {
  const float halfSize = particle.size * 0.5f;
  float3 e, f;
  if (particle.elasticity != 0.0f) {
    stretchedHalfAxes(particle, halfSize, view, &e, &f);
  } else if (aligned) {
    alignedHalfAxes(particle, halfSize, angle, view, &e, &f);
  } else {
    facingHalfAxes(halfSize, angle, &e, &f);
  }
  corners[0] = p - e + f;
  corners[1] = p + e + f;
  corners[2] = p + e - f;
  corners[3] = p - e - f;
}

// The low 16 bits of value truncated to an integer, also beyond the range of any integer type;
// what is not a finite number gives 0.
uint16_t truncatedLow16(float value) {
  if (!std::isfinite(value)) return 0;
  const double low = std::fmod(std::trunc(static_cast<double>(value)), 65536.0);
  return static_cast<uint16_t>(static_cast<int32_t>(low));
}

uint32_t colorChannel(float value) {
  return static_cast<uint32_t>(std::max(0.0f, std::min(value * 255.0f, 255.0f)));
}

// 0xAARRGGBB; components outside 0..1 saturate.
uint32_t packedColor(const Particle& particle) {
  return colorChannel(particle.alpha) << 24 | colorChannel(particle.color.x) << 16 |
         colorChannel(particle.color.y) << 8 | colorChannel(particle.color.z);
}

// Red, green, blue and alpha bytes in this order, as GL reads a colour array; saturated as above.
void storeColorBytes(const Particle& particle, uint8_t* rgba) {
  rgba[0] = static_cast<uint8_t>(colorChannel(particle.color.x));
  rgba[1] = static_cast<uint8_t>(colorChannel(particle.color.y));
  rgba[2] = static_cast<uint8_t>(colorChannel(particle.color.z));
  rgba[3] = static_cast<uint8_t>(colorChannel(particle.alpha));
}

float nearLimit(const Camera& camera) {
  return camera.front() + NEAR_OFFSET;
}

// Calls visit(particle, camera-space position) for each particle not behind the near limit,
// emissions and particles in order, until visit answers false.
template <class Visit>
void forEachVisibleParticle(const lang::Array<ParticleSystem::Emission>& emissions, const Camera& camera,
                            Visit visit) {
  const float limit = nearLimit(camera);
  for (const ParticleSystem::Emission& emission : emissions) {
    for (const Particle& particle : emission.particles) {
      float3 p;
      camera.viewTransform().transform(particle.position, &p);
      if (p.z < limit) continue;
      if (!visit(particle, p)) return;
    }
  }
}

}  // namespace

// Where projected quads land: normalised device coordinates with y up, or pixels with y down.
class ParticleSystem::ScreenMapping {
 public:
  enum Space { NORMALISED, PIXELS };

  // Normalised coordinates follow the orientation, in which the landscapes swap the half sizes.
  ScreenMapping(const gr::Context& context, Space space) : m_space(space) {
    const gr::Rect& viewport = context.viewport();
    float halfWidth = static_cast<float>((viewport.right - viewport.left) >> 1);
    float halfHeight = static_cast<float>((viewport.bottom - viewport.top) >> 1);
    const bool landscape = context.orientation() == gr::Context::ORIENTATION_90 ||
                           context.orientation() == gr::Context::ORIENTATION_270;
    if (space == NORMALISED && landscape) std::swap(halfWidth, halfHeight);
    m_halfSize = float2(halfWidth, halfHeight);
    m_centre = float2(static_cast<float>((viewport.right + viewport.left) >> 1),
                      static_cast<float>((viewport.bottom + viewport.top) >> 1));
  }

  float halfWidth() const { return m_halfSize.x; }

  // A projected point (x / w, y / w).
  float2 place(const float2& projected) const {
    return m_space == PIXELS
               ? float2(m_centre.x + m_halfSize.x * projected.x, m_centre.y - m_halfSize.y * projected.y)
               : projected;
  }

  // A length measured in pixels.
  float2 fromPixels(const float2& v) const {
    return m_space == PIXELS ? v : float2(v.x / m_halfSize.x, v.y / m_halfSize.y);
  }

  // The corners c - e + f ... of the normalised quad are c - e - f ... in pixels, y pointing down.
  float upSign() const { return m_space == PIXELS ? -1.0f : 1.0f; }

  VertexFormat::DataType positionType() const {
    return m_space == PIXELS ? VertexFormat::TRANSFORMED_POSITION : VertexFormat::POSITION;
  }

 private:
  Space m_space;
  float2 m_halfSize;
  float2 m_centre;
};

void ParticleSystem::renderN3D(gr::Context* context, Camera* camera) {
  const Description& description = *m_description;
  if (!m_primitive) {
    // Quads beyond what 16-bit indices can count are left out.
    const int quads = std::min(particleCapacity(), MAX_INDEXED_QUADS);
    VertexFormat format;
    format.addPosition(VertexFormat::SHORT3).addTextureCoordinate(VertexFormat::SHORT2);
    m_primitive = context->createPrimitive(gr::Primitive::PRIM_TRIANGLE_LIST, format, 4 * quads, 6 * quads,
                                           gr::Context::USAGE_STATIC);
    m_primitive->setVertexTextureCoordinateScaleBias(float4(1.0f / TEXCOORD_UNITS, 0.0f, 0.0f, 0.0f));
  }
  const float baseAngle = viewAngle(description, *camera);
  const float3x4& view = camera->viewTransform();
  {
    gr::ContextObject::Lock lock(m_primitive, gr::ContextObject::LOCK_WRITE);
    const VertexArray positions(m_primitive, VertexFormat::POSITION);
    const VertexArray textureCoordinates(m_primitive, VertexFormat::TEXCOORD0);
    unsigned short* indexData;
    int indexPitch;
    m_primitive->getIndexDataPtr(&indexData, &indexPitch);
    auto index = reinterpret_cast<unsigned char*>(indexData);
    int vertices = 0;
    int indices = 0;
    forEachVisibleParticle(m_emissions, *camera, [&](const Particle& particle, const float3& p) {
      if (vertices + 4 > m_primitive->vertices() || indices + 6 > m_primitive->indices()) return false;
      float3 corners[4];
      cameraSpaceCorners(particle, p, baseAngle + particle.rotation, description.particleAlignedToUserNormal,
                         view, corners);
      const FrameCorners frame = frameCorners(description, particle.frame);
      for (int i = 0; i < 4; ++i) {
        uint16_t* position = positions.at<uint16_t>(vertices + i);
        for (int axis = 0; axis < 3; ++axis) position[axis] = truncatedLow16(corners[i][axis]);
        uint16_t* uv = textureCoordinates.at<uint16_t>(vertices + i);
        uv[0] = truncatedLow16(frame.corner[i].x * TEXCOORD_UNITS);
        uv[1] = truncatedLow16(frame.corner[i].y * TEXCOORD_UNITS);
      }
      static const int QUAD_INDICES[6] = {0, 2, 1, 0, 3, 2};
      for (int k = 0; k < 6; ++k) {
        *reinterpret_cast<unsigned short*>(index + static_cast<ptrdiff_t>(indices + k) * indexPitch) =
            static_cast<unsigned short>(vertices + QUAD_INDICES[k]);
      }
      vertices += 4;
      indices += 6;
      return true;
    });
    m_primitive->setVertexRangeEnd(vertices);
    m_primitive->setIndexRangeEnd(indices);
  }
  // The vertices are in camera space already.
  drawPrimitive({gr::Shader::PARAM_WORLDTM, gr::Shader::PARAM_VIEWTM});
}

void ParticleSystem::renderGLES2(gr::Context* context, Camera* camera) {
  if (!m_primitive) {
    VertexFormat format;
    format.addPosition(VertexFormat::FLOAT4)
        .addDiffuse(VertexFormat::BYTE4)
        .addTextureCoordinate(VertexFormat::FLOAT2);
    m_primitive =
        context->getDynamicPrimitive(gr::Primitive::PRIM_TRIANGLE_LIST, format, 6 * particleCapacity(), 0);
  }
  fillProjectedQuads(context, camera, ScreenMapping(*context, ScreenMapping::NORMALISED));
  // The vertices are projected already.
  drawPrimitive({gr::Shader::PARAM_PROJTM});
}

void ParticleSystem::renderDX(gr::Context* context, Camera* camera) {
  if (!m_primitive) {
    VertexFormat format;
    format.addTransformedPosition(VertexFormat::FLOAT4)
        .addDiffuse(VertexFormat::BYTE4)
        .addTextureCoordinate(VertexFormat::FLOAT2);
    m_primitive = context->createPrimitive(gr::Primitive::PRIM_TRIANGLE_LIST, format, 6 * particleCapacity(),
                                           0, gr::Context::USAGE_STATIC);
  }
  fillProjectedQuads(context, camera, ScreenMapping(*context, ScreenMapping::PIXELS));
  drawPrimitive({});
}

void ParticleSystem::renderGLES1(gr::Context* context, Camera* camera) {
  const Description& description = *m_description;
  const int liveQuads = liveParticles();
  if (!m_primitive || m_primitive->vertices() < 6 * liveQuads) {
    // Room for twice the particles alive now, within what the system can hold.
    const int quads = std::min(particleCapacity(), std::max(2 * liveQuads, MIN_GROWN_QUADS));
    VertexFormat format;
    format.addPosition(VertexFormat::FLOAT3)
        .addDiffuse(VertexFormat::BYTE4)
        .addTextureCoordinate(VertexFormat::FLOAT2);
    m_primitive = context->createPrimitive(gr::Primitive::PRIM_TRIANGLE_LIST, format, 6 * quads, 0,
                                           gr::Context::USAGE_DYNAMIC);
  }
  const float baseAngle = viewAngle(description, *camera);
  const float3x4& view = camera->viewTransform();
  {
    gr::ContextObject::Lock lock(m_primitive, gr::ContextObject::LOCK_WRITE);
    const VertexArray positions(m_primitive, VertexFormat::POSITION);
    const VertexArray colors(m_primitive, VertexFormat::DIFFUSE);
    const VertexArray textureCoordinates(m_primitive, VertexFormat::TEXCOORD0);
    int vertices = 0;
    forEachVisibleParticle(m_emissions, *camera, [&](const Particle& particle, const float3& p) {
      float3 corners[4];
      cameraSpaceCorners(particle, p, baseAngle + particle.rotation, description.particleAlignedToUserNormal,
                         view, corners);
      const FrameCorners frame = frameCorners(description, particle.frame);
      uint8_t rgba[4];
      storeColorBytes(particle, rgba);
      for (int k = 0; k < 6; ++k) {
        const int corner = QUAD_VERTICES[k];
        *positions.at<float3>(vertices + k) = corners[corner];
        *textureCoordinates.at<float2>(vertices + k) = frame.corner[corner];
        std::copy(rgba, rgba + 4, colors.at<uint8_t>(vertices + k));
      }
      vertices += 6;
      return true;
    });
    m_primitive->setVertexRangeEnd(vertices);
  }
  // The vertices are in camera space already; the context's projection takes them to the screen.
  drawPrimitive({gr::Shader::PARAM_WORLDTM, gr::Shader::PARAM_VIEWTM});
}

void ParticleSystem::fillProjectedQuads(gr::Context* context, Camera* camera, const ScreenMapping& screen) {
  const Description& description = *m_description;
  const float baseAngle = viewAngle(description, *camera);
  const float limit = nearLimit(*camera);
  const float4x4& projection = context->projectionTransform();
  gr::ContextObject::Lock lock(m_primitive, gr::ContextObject::LOCK_WRITE);
  const VertexArray positions(m_primitive, screen.positionType());
  const VertexArray colors(m_primitive, VertexFormat::DIFFUSE);
  const VertexArray textureCoordinates(m_primitive, VertexFormat::TEXCOORD0);
  int vertices = 0;
  forEachVisibleParticle(m_emissions, *camera, [&](const Particle& particle, const float3& p) {
    if (vertices + 6 > m_primitive->vertices()) return false;
    const float halfSize = particle.size * 0.5f;
    const float4 q = projection * float4(halfSize, halfSize, p.z, 1.0f);
    if (!(q.w > MIN_PROJECTED_W)) return true;
    const float r = 1.0f / q.w;
    const float4 g = projection * float4(p, 1.0f);
    const float depth = r * g.z;
    float2 c = screen.place(float2(r * g.x, r * g.y));
    float2 e, f;
    if (particle.elasticity != 0.0f) {
      float3 ec, fc;
      stretchedHalfAxes(particle, halfSize, camera->viewTransform(), &ec, &fc);
      const float3 corners[4] = {p - ec + fc, p + ec + fc, p + ec - fc, p - ec - fc};
      float2 projected[4];
      for (int i = 0; i < 4; ++i) {
        // Half a stretched quad behind the viewer cannot be drawn: the whole particle is left out.
        if (corners[i].z < limit) return true;
        const float4 k = projection * float4(corners[i], 1.0f);
        if (!(k.w > lang::Float::MIN_VALUE)) return true;
        projected[i] = screen.place(float2(k.x / k.w, k.y / k.w));
      }
      c = (projected[0] + projected[2]) * 0.5f;
      e = (projected[2] - projected[1]) * 0.5f;
      f = (projected[1] - projected[0]) * 0.5f;
    } else {
      const float spritePixels = r * q.x * screen.halfWidth();
      const float angle = baseAngle + particle.rotation;
      e = screen.fromPixels(turned(float2(spritePixels, 0.0f), angle));
      f = screen.fromPixels(turned(float2(0.0f, spritePixels), angle));
    }
    f *= screen.upSign();
    const float2 corners[4] = {c - e + f, c + e + f, c + e - f, c - e - f};
    const FrameCorners frame = frameCorners(description, particle.frame);
    const uint32_t color = packedColor(particle);
    for (int k = 0; k < 6; ++k) {
      const int corner = QUAD_VERTICES[k];
      *positions.at<float4>(vertices + k) = float4(corners[corner].x, corners[corner].y, depth, r);
      *textureCoordinates.at<float2>(vertices + k) = frame.corner[corner];
      *colors.at<uint32_t>(vertices + k) = color;
    }
    vertices += 6;
    return true;
  });
  m_primitive->setVertexRangeEnd(vertices);
}

void ParticleSystem::drawPrimitive(std::initializer_list<gr::Shader::ParamType> identityMatrices) {
  if (m_primitive->vertexRangeEnd() < 1) return;
  gr::Shader* shader = m_description->shader;
  m_primitive->setShader(shader);
  const int passes = shader->begin();
  for (gr::Shader::ParamType matrix : identityMatrices) shader->setMatrix(matrix, float4x4(1.0f));
  for (int pass = 0; pass < passes; ++pass) {
    shader->beginPass(pass);
    m_primitive->render();
    shader->endPass();
  }
  shader->end();
}

}  // namespace hgr
