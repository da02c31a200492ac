#include "GlContextTest.h"
#include "ParticleTestSupport.h"
#include "TestImages.h"

#include <hgr/Camera.h>
#include <hgr/DefaultResourceManager.h>
#include <hgr/ParticleSystem.h>
#include <hgr/ParticleSystemDescription.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

using gr::VertexFormat;
using hgr::ParticleSystem;
using lang::Ptr;
using math::float3;
using Particle = ParticleSystem::Particle;
using particletest::Log;
using particletest::ParticleContext;

const int PLATFORM_DX = 0;
const int PLATFORM_GLES1 = gr::Context::PLATFORM_OPENGL_ES_11;
const int PLATFORM_N3D = 4;
const int PLATFORM_GLES2 = 5;
const float HALF_PI = 1.5707963f;

// x and y unchanged and w the depth: projected points are (x / z, y / z).
math::float4x4 depthAsW() {
  math::float4x4 projection;
  projection(0, 0) = 1.0f;
  projection(1, 1) = 1.0f;
  projection(2, 2) = 1.0f;
  projection(3, 2) = 1.0f;
  return projection;
}

bool isIdentity(const math::float4x4& m) {
  const math::float4x4 identity(1.0f);
  return std::equal(m.data(), m.data() + 16, identity.data());
}

Particle sprite(const float3& position, float size, int frame = 0) {
  Particle particle;
  particle.position = position;
  particle.size = size;
  particle.frame = frame;
  return particle;
}

Particle stretched(const float3& position, float size, const float3& velocity, float elasticity) {
  Particle particle = sprite(position, size);
  particle.velocity = velocity;
  particle.elasticity = elasticity;
  return particle;
}

// Camera at the origin; its axes are the columns.
math::float3x4 placement(const float3& x, const float3& y, const float3& z) {
  math::float3x4 world;
  world.setColumn(0, x);
  world.setColumn(1, y);
  world.setColumn(2, z);
  return world;
}

class ParticleRendererTest : public ::testing::Test {
 protected:
  Ptr<ParticleContext> context = new ParticleContext(PLATFORM_N3D);
  Ptr<hgr::ResourceManager> resources = new hgr::DefaultResourceManager(context);
  hgr::Camera camera;
  Ptr<ParticleSystem> system;

  ParticleRendererTest() { context->projection = depthAsW(); }

  void load(int platform, const std::map<std::string, std::string>& changes = {}) {
    context->platformCode = platform;
    system = new ParticleSystem(context, particletest::writeDescription("fx.txt", changes).c_str(), resources,
                                "", "");
    context->log.clear();
  }

  // One emission of these particles, drawn once.
  void draw(const std::vector<Particle>& particles) {
    ParticleSystem::Emission emission;
    for (const Particle& particle : particles) emission.particles.add(particle);
    system->emissions().add(emission);
    system->render(context, &camera, 0);
  }

  particletest::FakePrimitive& primitive() { return *context->lastPrimitive; }

  // Position and texture coordinates of an indexed-renderer vertex.
  std::vector<int> indexedVertex(int vertex) {
    const int16_t* position = primitive().element<int16_t>(VertexFormat::POSITION, vertex);
    const int16_t* uv = primitive().element<int16_t>(VertexFormat::TEXCOORD0, vertex);
    return {position[0], position[1], position[2], uv[0], uv[1]};
  }

  std::vector<int> indices() {
    std::vector<int> values(primitive().indexRangeEnd());
    primitive().getIndices(0, values.data(), static_cast<int>(values.size()));
    return values;
  }

  // Position (x, y, depth, 1 / w) and texture coordinates of the quads' vertices.
  void expectProjected(VertexFormat::DataType positionType,
                       const std::vector<std::array<float, 6>>& expected) {
    ASSERT_EQ(primitive().vertexRangeEnd(), static_cast<int>(expected.size()));
    for (int vertex = 0; vertex < static_cast<int>(expected.size()); ++vertex) {
      const float* position = primitive().element<float>(positionType, vertex);
      const float* uv = primitive().element<float>(VertexFormat::TEXCOORD0, vertex);
      const float actual[6] = {position[0], position[1], position[2], position[3], uv[0], uv[1]};
      for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(actual[i], expected[vertex][i], 1e-4f) << "vertex " << vertex << " " << i;
    }
  }

  uint32_t color(int vertex) { return *primitive().element<uint32_t>(VertexFormat::DIFFUSE, vertex); }
};

TEST_F(ParticleRendererTest, IndexedQuadsAreTruncatedCameraSpaceCorners) {
  load(PLATFORM_N3D);
  context->lastShader->passes = 2;
  draw({sprite(float3(10.7f, -3.2f, 5.0f), 4.0f, 3), sprite(float3(0, 0, 2), 2.0f)});

  const ParticleContext::PrimitiveRequest& request = context->primitiveRequests.at(0);
  EXPECT_EQ(request.type, gr::Primitive::PRIM_TRIANGLE_LIST);
  EXPECT_EQ(request.vertices, 4 * 64);
  EXPECT_EQ(request.indices, 6 * 64);
  EXPECT_EQ(request.usage, gr::Context::USAGE_STATIC);
  EXPECT_EQ(request.format.getDataFormat(VertexFormat::POSITION), VertexFormat::SHORT3);
  EXPECT_EQ(request.format.getDataFormat(VertexFormat::TEXCOORD0), VertexFormat::SHORT2);
  EXPECT_EQ(primitive().vertexTextureCoordinateScaleBias(), math::float4(1.0f / 4096, 0, 0, 0));

  // Frame 3 of a 2 x 2 grid is the lower right quarter; coordinates in 1/4096.
  EXPECT_EQ(indexedVertex(0), (std::vector<int>{8, -1, 5, 2048, 2048}));
  EXPECT_EQ(indexedVertex(1), (std::vector<int>{12, -1, 5, 4096, 2048}));
  EXPECT_EQ(indexedVertex(2), (std::vector<int>{12, -5, 5, 4096, 4096}));
  EXPECT_EQ(indexedVertex(3), (std::vector<int>{8, -5, 5, 2048, 4096}));
  EXPECT_EQ(indexedVertex(4), (std::vector<int>{-1, 1, 2, 0, 0}));
  EXPECT_EQ(primitive().vertexRangeEnd(), 8);
  EXPECT_EQ(indices(), (std::vector<int>{0, 2, 1, 0, 3, 2, 4, 6, 5, 4, 7, 6}));

  EXPECT_EQ(primitive().shader(), context->lastShader.get());
  EXPECT_EQ(context->log,
            (Log{"lock 2", "unlock", "begin", "setMatrix WORLDTM", "setMatrix VIEWTM", "beginPass 0",
                 "render 8", "endPass", "beginPass 1", "render 8", "endPass", "end"}));
  EXPECT_TRUE(isIdentity(context->lastShader->matrices.at(gr::Shader::PARAM_WORLDTM)));
  EXPECT_TRUE(isIdentity(context->lastShader->matrices.at(gr::Shader::PARAM_VIEWTM)));
}

TEST_F(ParticleRendererTest, IndexedPositionsKeepTheLow16BitsOfTheTruncatedValue) {
  load(PLATFORM_N3D);
  const float xs[] = {10.7f, -0.5f, -70000.5f, 196613.25f, 3e10f, std::numeric_limits<float>::quiet_NaN()};
  const int expected[] = {10, 0, -4464, 5, -20480, 0};
  std::vector<Particle> particles;
  for (float x : xs) particles.push_back(sprite(float3(x, 0.5f, 5.0f), 0.0f));
  draw(particles);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(indexedVertex(4 * i)[0], expected[i]) << xs[i];
}

TEST_F(ParticleRendererTest, StretchedQuadFollowsTheVelocityAndIgnoresTheAngle) {
  load(PLATFORM_N3D);
  Particle particle = stretched(float3(0.5f, 0.5f, 10.5f), 2.0f, float3(1, 0, 0), 2.0f);
  particle.rotation = 1.0f;
  draw({particle});
  EXPECT_EQ(indexedVertex(0), (std::vector<int>{-1, 1, 10, 0, 0}));
  EXPECT_EQ(indexedVertex(1), (std::vector<int>{2, 1, 10, 2048, 0}));
  EXPECT_EQ(indexedVertex(2), (std::vector<int>{2, 0, 10, 2048, 2048}));
  EXPECT_EQ(indexedVertex(3), (std::vector<int>{-1, 0, 10, 0, 2048}));
}

TEST_F(ParticleRendererTest, AlignedQuadLiesInTheParticlesPlaneTurnedAboutItsNormal) {
  load(PLATFORM_N3D, {{"particlealignedtousernormal", "true"}});
  Particle particle = sprite(float3(0.5f, 0.5f, 10.5f), 200.0f);
  particle.basis.setColumn(0, float3(0, 0, 1));
  particle.basis.setColumn(1, float3(1, 0, 0));
  particle.basis.setColumn(2, float3(0, 1, 0));
  Particle turned = particle;
  turned.rotation = HALF_PI;
  draw({particle, turned});
  EXPECT_EQ(indexedVertex(0), (std::vector<int>{100, 0, -89, 0, 0}));
  EXPECT_EQ(indexedVertex(1), (std::vector<int>{100, 0, 110, 2048, 0}));
  EXPECT_EQ(indexedVertex(2), (std::vector<int>{-99, 0, 110, 2048, 2048}));
  EXPECT_EQ(indexedVertex(3), (std::vector<int>{-99, 0, -89, 0, 2048}));
  EXPECT_EQ(indexedVertex(4), (std::vector<int>{-99, 0, -89, 0, 0}));
  EXPECT_EQ(indexedVertex(5), (std::vector<int>{100, 0, -89, 2048, 0}));
  EXPECT_EQ(indexedVertex(6), (std::vector<int>{100, 0, 110, 2048, 2048}));
}

TEST_F(ParticleRendererTest, WorldUpViewTurnsSpritesAgainstTheCamerasRoll) {
  const float roll = 0.5235988f;  // 30 degrees
  const math::float3x4 rolled = placement(float3(std::cos(roll), std::sin(roll), 0),
                                          float3(-std::sin(roll), std::cos(roll), 0), float3(0, 0, 1));
  const math::float3x4 lookingUp = placement(float3(1, 0, 0), float3(0, 0, -1), float3(0, 1, 0));
  struct Case {
    const char* view;
    math::float3x4 placement;
    float3 position;
    std::vector<int> corner1;
  };
  for (const Case& c : {Case{"WORLDUP", rolled, float3(0, 0, 10.5f), {36, 136, 10, 2048, 0}},
                        Case{"CAMERAUP", rolled, float3(0, 0, 10.5f), {100, 100, 10, 2048, 0}},
                        Case{"WORLDUP", lookingUp, float3(0, 10.5f, 0), {100, 100, 10, 2048, 0}}}) {
    load(PLATFORM_N3D, {{"textureview", c.view}});
    camera.setWorldTransform(c.placement);
    draw({sprite(c.position, 200.0f)});
    EXPECT_EQ(indexedVertex(1), c.corner1) << c.view;
  }
}

TEST_F(ParticleRendererTest, ParticlesBeforeTheNearLimitAreSkipped) {
  load(PLATFORM_N3D);
  camera.setFront(2.0f);
  const float limit = camera.front() + 1e-05f;
  draw({sprite(float3(0, 0, limit - 1e-06f), 1.0f), sprite(float3(0, 0, limit), 1.0f)});
  EXPECT_EQ(primitive().vertexRangeEnd(), 4);
  EXPECT_EQ(indices(), (std::vector<int>{0, 2, 1, 0, 3, 2}));
}

TEST_F(ParticleRendererTest, NothingToDrawLeavesTheShaderAlone) {
  for (int platform : {PLATFORM_N3D, PLATFORM_GLES2, PLATFORM_DX}) {
    load(platform);
    draw({sprite(float3(0, 0, 0.5f), 1.0f)});
    EXPECT_EQ(primitive().vertexRangeEnd(), 0) << platform;
    EXPECT_EQ(context->log, (Log{"lock 2", "unlock"})) << platform;
  }
  // A projection that puts everything at w = 0.
  load(PLATFORM_GLES2);
  context->projection = math::float4x4();
  draw({sprite(float3(0, 0, 5), 1.0f)});
  EXPECT_EQ(primitive().vertexRangeEnd(), 0);
}

// More particles than the description allows are left out rather than written past the geometry.
TEST_F(ParticleRendererTest, GeometryHoldsOnlyTheDescriptionsParticles) {
  for (int platform : {PLATFORM_N3D, PLATFORM_GLES2, PLATFORM_DX}) {
    load(platform, {{"systemmaxemissions", "1"}, {"emissionmaxparticles", "2"}});
    draw(std::vector<Particle>(5, sprite(float3(0, 0, 5), 1.0f)));
    EXPECT_EQ(primitive().vertexRangeEnd(), platform == PLATFORM_N3D ? 8 : 12) << platform;
  }
  EXPECT_EQ(primitive().indexRangeEnd(), 0);
}

TEST_F(ParticleRendererTest, IndexedGeometryStopsWhereSixteenBitIndicesEnd) {
  load(PLATFORM_N3D, {{"systemmaxemissions", "200"}, {"emissionmaxparticles", "100"}});
  draw({sprite(float3(0, 0, 5), 1.0f)});
  EXPECT_EQ(context->primitiveRequests.at(0).vertices, 4 * 10922);
  EXPECT_EQ(context->primitiveRequests.at(0).indices, 6 * 10922);
}

TEST_F(ParticleRendererTest, NormalisedQuadsAreProjectedAndColoured) {
  load(PLATFORM_GLES2);
  Particle particle = sprite(float3(1, 2, 5), 10.0f);
  particle.color = float3(1.5f, 0.5f, -0.2f);
  particle.alpha = 0.25f;
  draw({particle});

  const ParticleContext::PrimitiveRequest& request = context->primitiveRequests.at(0);
  EXPECT_EQ(request.usage, -1);
  EXPECT_EQ(request.vertices, 6 * 64);
  EXPECT_EQ(request.indices, 0);
  EXPECT_EQ(request.format.getDataFormat(VertexFormat::POSITION), VertexFormat::FLOAT4);
  EXPECT_EQ(request.format.getDataFormat(VertexFormat::DIFFUSE), VertexFormat::BYTE4);
  EXPECT_EQ(request.format.getDataFormat(VertexFormat::TEXCOORD0), VertexFormat::FLOAT2);

  // 160 pixels across half a 320 x 480 viewport; y up.
  const float f = 160.0f / 240.0f;
  const std::array<float, 6> c0{-0.8f, 0.4f + f, 1, 0.2f, 0, 0}, c1{1.2f, 0.4f + f, 1, 0.2f, 0.5f, 0},
      c2{1.2f, 0.4f - f, 1, 0.2f, 0.5f, 0.5f}, c3{-0.8f, 0.4f - f, 1, 0.2f, 0, 0.5f};
  expectProjected(VertexFormat::POSITION, {c0, c1, c2, c0, c2, c3});
  for (int vertex = 0; vertex < 6; ++vertex) EXPECT_EQ(color(vertex), 0x3FFF7F00u);
  EXPECT_EQ(context->log, (Log{"lock 2", "unlock", "begin", "setMatrix PROJTM", "beginPass 0", "render 6",
                               "endPass", "end"}));
  EXPECT_TRUE(isIdentity(context->lastShader->matrices.at(gr::Shader::PARAM_PROJTM)));
}

TEST_F(ParticleRendererTest, NormalisedQuadsFollowTheLandscapeOrientation) {
  context->setOrientation(gr::Context::ORIENTATION_90);
  load(PLATFORM_GLES2);
  draw({sprite(float3(1, 2, 5), 10.0f)});
  // The half sizes swap: 240 pixels across, 160 up.
  const std::array<float, 6> c0{-0.8f, 1.9f, 1, 0.2f, 0, 0}, c1{1.2f, 1.9f, 1, 0.2f, 0.5f, 0},
      c2{1.2f, -1.1f, 1, 0.2f, 0.5f, 0.5f}, c3{-0.8f, -1.1f, 1, 0.2f, 0, 0.5f};
  expectProjected(VertexFormat::POSITION, {c0, c1, c2, c0, c2, c3});
}

TEST_F(ParticleRendererTest, StretchedNormalisedQuadIsMadeOfItsProjectedCorners) {
  load(PLATFORM_GLES2);
  draw({stretched(float3(0, 0, 5), 2.0f, float3(1, 0, 0), 2.0f)});
  const std::array<float, 6> c0{0.4f, 0.2f, 1, 0.2f, 0, 0}, c1{0.4f, -0.2f, 1, 0.2f, 0.5f, 0},
      c2{-0.4f, -0.2f, 1, 0.2f, 0.5f, 0.5f}, c3{-0.4f, 0.2f, 1, 0.2f, 0, 0.5f};
  expectProjected(VertexFormat::POSITION, {c0, c1, c2, c0, c2, c3});
}

// A stretched quad reaching behind the near limit is left out whole; an upright sprite only
// needs its centre in front.
TEST_F(ParticleRendererTest, StretchedQuadWithACornerBehindTheNearLimitIsSkipped) {
  load(PLATFORM_GLES2);
  draw({stretched(float3(0, 0, 5), 2.0f, float3(0, 0, 3), 2.0f), sprite(float3(0, 0, 1.5f), 10.0f)});
  EXPECT_EQ(primitive().vertexRangeEnd(), 6);
  EXPECT_NEAR(primitive().element<float>(VertexFormat::POSITION, 0)[2], 1.0f, 1e-6f);
}

TEST_F(ParticleRendererTest, PixelQuadsIgnoreTheOrientationAndSetNoMatrix) {
  context->setOrientation(gr::Context::ORIENTATION_90);
  load(PLATFORM_DX);
  Particle turned = sprite(float3(1, 2, 5), 10.0f);
  turned.rotation = HALF_PI;
  draw({sprite(float3(1, 2, 5), 10.0f), turned});

  const ParticleContext::PrimitiveRequest& request = context->primitiveRequests.at(0);
  EXPECT_EQ(request.usage, gr::Context::USAGE_STATIC);
  EXPECT_EQ(request.vertices, 6 * 64);
  EXPECT_EQ(request.indices, 0);
  EXPECT_EQ(request.format.getDataFormat(VertexFormat::TRANSFORMED_POSITION), VertexFormat::FLOAT4);
  EXPECT_FALSE(request.format.has(VertexFormat::POSITION));

  // Centre (192, 144) in a 320 x 480 viewport, 160 pixels each way, y down.
  const std::array<float, 6> c0{32, -16, 1, 0.2f, 0, 0}, c1{352, -16, 1, 0.2f, 0.5f, 0},
      c2{352, 304, 1, 0.2f, 0.5f, 0.5f}, c3{32, 304, 1, 0.2f, 0, 0.5f};
  // Turned a quarter: each corner moves on to the next one's place.
  const std::array<float, 6> t0{352, -16, 1, 0.2f, 0, 0}, t1{352, 304, 1, 0.2f, 0.5f, 0},
      t2{32, 304, 1, 0.2f, 0.5f, 0.5f}, t3{32, -16, 1, 0.2f, 0, 0.5f};
  expectProjected(VertexFormat::TRANSFORMED_POSITION, {c0, c1, c2, c0, c2, c3, t0, t1, t2, t0, t2, t3});
  EXPECT_EQ(context->log, (Log{"lock 2", "unlock", "begin", "beginPass 0", "render 12", "endPass", "end"}));
  EXPECT_TRUE(context->lastShader->matrices.empty());
}

// Quads of the OpenGL ES 1.1 back end: camera-space corners with the particle's colour, six vertices each,
// in geometry that grows with the particles alive.
TEST_F(ParticleRendererTest, CameraSpaceQuadsCarryTheirColours) {
  load(PLATFORM_GLES1, {{"emissionmaxparticles", "100"}});
  Particle red = sprite(float3(1, 2, 10), 2.0f, 3);
  red.color = float3(1, 0.5f, 2);
  red.alpha = -1;
  draw({red, sprite(float3(0, 0, 0.5f), 1.0f)});

  const ParticleContext::PrimitiveRequest& request = context->primitiveRequests.at(0);
  EXPECT_EQ(request.type, gr::Primitive::PRIM_TRIANGLE_LIST);
  EXPECT_EQ(request.vertices, 6 * 64);
  EXPECT_EQ(request.indices, 0);
  EXPECT_EQ(request.usage, gr::Context::USAGE_DYNAMIC);
  EXPECT_EQ(request.format.getDataFormat(VertexFormat::POSITION), VertexFormat::FLOAT3);
  EXPECT_EQ(request.format.getDataFormat(VertexFormat::DIFFUSE), VertexFormat::BYTE4);
  EXPECT_EQ(request.format.getDataFormat(VertexFormat::TEXCOORD0), VertexFormat::FLOAT2);

  // The second particle lies before the front plane. Frame 3 is the lower right quarter.
  ASSERT_EQ(primitive().vertexRangeEnd(), 6);
  const float3 k0(0, 3, 10), k1(2, 3, 10), k2(2, 1, 10), k3(0, 1, 10);
  const math::float2 t1(0.5f, 0.5f), t2(1, 0.5f), t3(1, 1), t4(0.5f, 1);
  const float3 corners[6] = {k0, k1, k2, k0, k2, k3};
  const math::float2 uv[6] = {t1, t2, t3, t1, t3, t4};
  for (int vertex = 0; vertex < 6; ++vertex) {
    EXPECT_EQ(*primitive().element<float3>(VertexFormat::POSITION, vertex), corners[vertex]) << vertex;
    EXPECT_EQ(*primitive().element<math::float2>(VertexFormat::TEXCOORD0, vertex), uv[vertex]) << vertex;
    const uint8_t* rgba = primitive().element<uint8_t>(VertexFormat::DIFFUSE, vertex);
    EXPECT_EQ(std::vector<int>(rgba, rgba + 4), (std::vector<int>{255, 127, 255, 0})) << vertex;
  }
  EXPECT_EQ(context->log, (Log{"lock 2", "unlock", "begin", "setMatrix WORLDTM", "setMatrix VIEWTM",
                               "beginPass 0", "render 6", "endPass", "end"}));
  EXPECT_TRUE(isIdentity(context->lastShader->matrices.at(gr::Shader::PARAM_WORLDTM)));
  EXPECT_TRUE(isIdentity(context->lastShader->matrices.at(gr::Shader::PARAM_VIEWTM)));

  system->render(context, &camera, 0);
  EXPECT_EQ(context->primitiveRequests.size(), 1u);
  draw(std::vector<Particle>(70, red));
  ASSERT_EQ(context->primitiveRequests.size(), 2u);
  EXPECT_EQ(context->primitiveRequests[1].vertices, 6 * 144);
  EXPECT_EQ(primitive().vertexRangeEnd(), 6 * 71);
}

TEST_F(ParticleRendererTest, StretchedPixelQuadIsMadeOfItsProjectedCorners) {
  load(PLATFORM_DX);
  draw({stretched(float3(0, 0, 5), 2.0f, float3(1, 0, 0), 2.0f)});
  const std::array<float, 6> c0{96, 192, 1, 0.2f, 0, 0}, c1{96, 288, 1, 0.2f, 0.5f, 0},
      c2{224, 288, 1, 0.2f, 0.5f, 0.5f}, c3{224, 192, 1, 0.2f, 0, 0.5f};
  expectProjected(VertexFormat::TRANSFORMED_POSITION, {c0, c1, c2, c0, c2, c3});
}

// A red particle ten units ahead of the camera, through a 90-degree lens: a 64-pixel square in the middle.
class ParticleGlTest : public GlContextTest {};

TEST_F(ParticleGlTest, TheOpenGlEs11BackEndDrawsTheParticles) {
  const std::string texture = testimages::writePng("white.png", 4, 4, std::vector<uint32_t>(16, 0xFFFFFFFF));
  const std::string textureFolder = texture.substr(0, texture.rfind('/'));
  const std::string textureName = texture.substr(textureFolder.size() + 1);
  Ptr<hgr::ResourceManager> resources = new hgr::DefaultResourceManager(context);
  Ptr<ParticleSystem> system = new ParticleSystem(
      context,
      particletest::writeDescription(
          "fx.txt", {{"shadername", "unlit-tex"}, {"textureframes", "1"}, {"texturename", textureName}})
          .c_str(),
      resources, textureFolder.c_str(), "shaders");
  Particle red = sprite(float3(0, 0, 10), 4.0f);
  red.color = float3(1, 0, 0);
  red.alpha = 1;
  ParticleSystem::Emission emission;
  emission.particles.add(red);
  system->emissions().add(emission);

  context->clear(0xFF000000, true, true, false);
  context->setPerspectiveProjection(HALF_PI, 1, 100, 320.0f / 480);
  hgr::Camera camera;
  system->render(context, &camera, 0);
  const Box square{128, 208, 64, 64};
  EXPECT_TRUE(screenShows(
      [&](int x, int y) {
        if (square.nearEdge(x, y)) return ANY_COLOR;
        return square.contains(x, y) ? 0xFFFF0000u : 0xFF000000u;
      },
      2));
}

}  // namespace
