#include "ParticleTestSupport.h"

#include <hgr/Globals.h>
#include <hgr/ParticleSystem.h>
#include <hgr/ParticleSystemDescription.h>
#include <lang/Float.h>
#include <lang/Throwable.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

namespace {

using hgr::ParticleSystem;
using lang::Ptr;

const int PLATFORM_GLES2 = 5;

class ParticleSystemTest : public particletest::ParticleTest {
 protected:
  ParticleSystemTest() : ParticleTest(PLATFORM_GLES2) {}

  Ptr<ParticleSystem> load(const std::map<std::string, std::string>& changes = {},
                           const char* texturePath = "", const char* shaderPath = "") {
    return new ParticleSystem(context, particletest::writeDescription("fx/fire.txt", changes).c_str(),
                              resources, texturePath, shaderPath);
  }

  static void addEmission(ParticleSystem& system, int particles) {
    ParticleSystem::Emission emission;
    for (int i = 0; i < particles; ++i) {
      ParticleSystem::Particle particle;
      particle.size = 1.0f;
      particle.position = math::float3(0.0f, 0.0f, 10.0f);
      emission.particles.add(particle);
    }
    system.emissions().add(emission);
  }
};

std::string folderOf(const std::string& path) {
  return path.substr(0, path.rfind('/'));
}

TEST_F(ParticleSystemTest, LoadFetchesTextureAndShaderBesideTheDescription) {
  Ptr<ParticleSystem> system = load();
  const std::string folder = folderOf(system->name().c_str());
  EXPECT_EQ(system->classId(), hgr::Node::CLASSID_PARTICLESYSTEM);
  EXPECT_TRUE(system->enabled());
  EXPECT_EQ(context->textureRequests, std::vector<std::string>{folder + "/sparks/spark.png"});
  EXPECT_EQ(context->shaderRequests, std::vector<std::string>{folder + "/particle-add 0"});
  const ParticleSystem::Description& description = system->description();
  EXPECT_EQ(description.systemMaxEmissions, 4);
  EXPECT_EQ(description.shader.get(), context->lastShader.get());
  EXPECT_EQ(context->lastShader->basemap, description.texture.get());
  ASSERT_NE(description.texture, nullptr);
  EXPECT_STREQ(description.texture->getName().c_str(), (folder + "/sparks/spark.png").c_str());
  EXPECT_TRUE(system->emissions().isEmpty());
  EXPECT_EQ(system->renderMark(), -lang::Float::MAX_VALUE);
  lang::Array<gr::Shader*> shaders;
  system->getShaders(shaders);
  ASSERT_EQ(shaders.size(), 1);
  EXPECT_EQ(shaders[0], description.shader.get());
}

TEST_F(ParticleSystemTest, GivenFoldersAreUsedUnchanged) {
  load({}, "textures", "shaders/fx");
  EXPECT_EQ(context->textureRequests, std::vector<std::string>{"textures/sparks/spark.png"});
  EXPECT_EQ(context->shaderRequests, std::vector<std::string>{"shaders/fx/particle-add 0"});
}

TEST_F(ParticleSystemTest, WithoutAManagerTheInstalledOneIsUsed) {
  Ptr<ParticleSystem> system =
      new ParticleSystem(context, particletest::writeDescription("fire.txt").c_str(), nullptr, "t", "s");
  EXPECT_NE(hgr::Globals::get()->resourceManager, nullptr);
  EXPECT_EQ(context->textureRequests, std::vector<std::string>{"t/sparks/spark.png"});
}

TEST_F(ParticleSystemTest, StorageForEveryParticleIsReserved) {
  Ptr<ParticleSystem> system = load({{"systemmaxemissions", "3"}, {"emissionmaxparticles", "40"}});
  lang::Array<ParticleSystem::Emission>& emissions = system->emissions();
  EXPECT_GE(emissions.capacity(), 3);
  emissions.resize(3);
  for (const ParticleSystem::Emission& emission : emissions) EXPECT_GE(emission.particles.capacity(), 40);
}

TEST_F(ParticleSystemTest, FrameGridIsNumberedRowByRow) {
  struct Case {
    const char* frames;
    int frame;
    float u, v, size;
  };
  for (const Case& c : {Case{"16", 5, 0.25f, 0.25f, 0.25f}, Case{"9", 4, 1.0f / 3, 1.0f / 3, 1.0f / 3},
                        Case{"25", 7, 0.4f, 0.2f, 0.2f}, Case{"1", 0, 0.0f, 0.0f, 1.0f}}) {
    Ptr<ParticleSystem> system = load({{"textureframes", c.frames}});
    const ParticleSystem::Description& description = system->description();
    EXPECT_EQ(description.frameOffsets.size(), 2 * description.textureFrames) << c.frames;
    EXPECT_FLOAT_EQ(description.frameSize, c.size) << c.frames;
    EXPECT_FLOAT_EQ(description.frameOffsets[2 * c.frame], c.u) << c.frames;
    EXPECT_FLOAT_EQ(description.frameOffsets[2 * c.frame + 1], c.v) << c.frames;
  }
}

TEST_F(ParticleSystemTest, LoadFailuresLeaveTheConstructor) {
  EXPECT_EQ(particletest::failureOf([&] {
              load({{"textureframes", "12"}});
            }),
            "Invalid value in \"" + shelltest::testFolder() +
                "/fx/fire.txt\": TextureFrames=12 (not square of integer)");
  EXPECT_THROW(new ParticleSystem(context, "no/such/fire.txt", resources, "", ""), lang::Throwable);
  EXPECT_TRUE(context->shaderRequests.empty());
}

TEST_F(ParticleSystemTest, RestartDrawsStopTimeThenLifetime) {
  Ptr<ParticleSystem> system = load({{"systemstoptime", "RANGE 1 2"}, {"systemlifetime", "RANGE 10 20"}});
  addEmission(*system, 1);
  std::srand(7);
  system->restart();
  std::srand(7);
  const float stopTime = system->description().systemStopTime.getRandomFloat();
  const float lifeTime = system->description().systemLifeTime.getRandomFloat();
  EXPECT_EQ(system->stopTime(), stopTime);
  EXPECT_EQ(system->lifeTime(), lifeTime);
  EXPECT_TRUE(system->emissions().isEmpty());
  EXPECT_EQ(system->renderMark(), -lang::Float::MAX_VALUE);
}

TEST_F(ParticleSystemTest, UserBasisHasTheUserNormalAsZ) {
  Ptr<ParticleSystem> system = load({{"particleusernormal", "1 0 0"}});
  EXPECT_EQ(system->userBasis().getColumn(2), math::float3(1, 0, 0));
  EXPECT_FLOAT_EQ(math::dot(system->userBasis().getColumn(0), math::float3(1, 0, 0)), 0.0f);
}

TEST_F(ParticleSystemTest, CopySharesTheDescriptionAndStartsWithoutEmissions) {
  Ptr<ParticleSystem> source = load();
  addEmission(*source, 2);
  Ptr<hgr::Node> cloned = source->clone();
  ASSERT_EQ(cloned->classId(), hgr::Node::CLASSID_PARTICLESYSTEM);
  auto* copy = static_cast<ParticleSystem*>(cloned.get());
  EXPECT_EQ(&copy->description(), &source->description());
  EXPECT_EQ(copy->name(), source->name());
  EXPECT_TRUE(copy->emissions().isEmpty());
  EXPECT_EQ(source->emissions().size(), 1);
  EXPECT_GE(copy->emissions().capacity(), 4);

  copy->render(context, &camera, 0);
  EXPECT_EQ(copy->renderMark(), -lang::Float::MAX_VALUE);
  EXPECT_TRUE(context->primitiveRequests.empty());
}

TEST_F(ParticleSystemTest, RenderNeedsTheShadersPriorityAndAnEmission) {
  Ptr<ParticleSystem> system = load();
  context->lastShader->shaderPriority = 3;
  system->render(context, &camera, 3);
  EXPECT_EQ(system->renderMark(), -lang::Float::MAX_VALUE);

  addEmission(*system, 1);
  system->render(context, &camera, 2);
  EXPECT_EQ(system->renderMark(), -lang::Float::MAX_VALUE);
  EXPECT_TRUE(context->primitiveRequests.empty());

  system->render(context, &camera, 3);
  EXPECT_EQ(system->renderMark(), 0.0f);
  EXPECT_EQ(context->primitiveRequests.size(), 1u);
}

// A back end without a particle renderer: a render only marks the system.
TEST_F(ParticleSystemTest, BackEndWithoutRendererDrawsNothing) {
  context->platformCode = 6;
  Ptr<ParticleSystem> system = load();
  addEmission(*system, 1);
  system->render(context, &camera, 0);
  EXPECT_EQ(system->renderMark(), 0.0f);
  EXPECT_TRUE(context->primitiveRequests.empty());
  EXPECT_TRUE(context->log.empty());
}

}  // namespace
