/*
 * Checks how hgr::DefaultResourceManager loads, caches and hands out textures, shaders and
 * particle systems, and how hgr::Globals keeps one manager for the whole process. The context
 * fakes the file system: a texture name loads only while it is in a set, and requests are
 * recorded, so the list tells a cache hit from a new load. Static counters, reset before each
 * test, show when managers and contexts are destroyed.
 */
#include "GlTestSurface.h"
#include "ParticleTestSupport.h"

#include <gr/CubeTexture.h>
#include <gr/GraphicsException.h>
#include <gr/Shader.h>
#include <gr/Texture.h>
#include <gr/ogles/EGL_Context.h>
#include <gr/ogles/EGL_Shader_Default.h>
#include <hgr/DefaultResourceManager.h>
#include <hgr/Globals.h>
#include <io/IOException.h>
#include <lang/GlobalStorage.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <new>
#include <set>
#include <string>
#include <vector>

namespace {

using hgr::DefaultResourceManager;
using hgr::Globals;
using testing::ElementsAre;

// A context whose texture files are a set of names; it records every file it is asked for.
class FileSetContext : public gr::EGL_Context {
 public:
  FileSetContext() : gr::EGL_Context(64, 64, ORIENTATION_0, nullptr) { gr::createShaders(this); }
  ~FileSetContext() override { ++sm_destroyed; }

  // The request is recorded before either failure, so failed loads show in the list too. One name
  // fails with something other than an IOException; what succeeds is a plain 4x4 texture, not the
  // content of a file.
  gr::Texture* createTexture(const lang::String& name) override {
    requested.push_back(name.c_str());
    if (name == "out-of-memory.png") throw std::bad_alloc();
    if (!files.count(name.c_str())) throw io::IOException(lang::Format("Failed to open {0}", name));
    return gr::EGL_Context::createTexture(4, 4, 0, gr::SurfaceFormat::A8B8G8R8, nullptr, 2);
  }
  using gr::EGL_Context::createTexture;

  gr::Shader* createShader(const lang::String& name, int flags) override {
    ++shadersMade;
    return gr::EGL_Context::createShader(name, flags);
  }

  std::set<std::string> files;
  std::vector<std::string> requested;
  int shadersMade = 0;
  static int sm_destroyed;
};
int FileSetContext::sm_destroyed = 0;

// Counts the managers destroyed.
class CountedManager : public DefaultResourceManager {
 public:
  explicit CountedManager(gr::Context* context) : DefaultResourceManager(context) {}
  ~CountedManager() override { ++sm_destroyed; }
  static int sm_destroyed;
};
int CountedManager::sm_destroyed = 0;

class DefaultResourceManagerTest : public testing::Test {
 protected:
  DefaultResourceManagerTest() {
    CountedManager::sm_destroyed = 0;
    FileSetContext::sm_destroyed = 0;
  }
  // Globals outlive the test, so an installed manager has to be released here or the next test
  // would find it.
  ~DefaultResourceManagerTest() override { Globals::cleanup(); }

  // Members die in reverse order: the manager first, then the context, and the surface last.
  GlTestSurface surface{64, 64};
  lang::Ptr<FileSetContext> context = new FileSetContext;
  lang::Ptr<DefaultResourceManager> manager = new DefaultResourceManager(context);
};

TEST_F(DefaultResourceManagerTest, TexturesAreLoadedOnceAndKept) {
  context->files = {"wood.png"};
  gr::Texture* wood = manager->getTexture("wood.png");
  EXPECT_NE(nullptr, wood);
  EXPECT_EQ(wood, manager->getTexture("wood.png"));
  EXPECT_THAT(context->requested, ElementsAre("wood.png"));
}

TEST_F(DefaultResourceManagerTest, FailedTextureFallsBackToTheBaseNameEntry) {
  context->files = {"wood"};
  gr::Texture* wood = manager->getTexture("wood");
  // The file textures/wood.png is not in the set, so its load fails; the base name wood is already
  // cached and is returned with no request of its own.
  EXPECT_EQ(wood, manager->getTexture("textures/wood.png"));
  EXPECT_EQ(wood, manager->getTexture("textures/wood.png"));
  // The full name's entry stays empty, so its file is tried again every time.
  EXPECT_THAT(context->requested, ElementsAre("wood", "textures/wood.png", "textures/wood.png"));
}

TEST_F(DefaultResourceManagerTest, MissingTextureIsTriedUnderItsBaseNameEntryAndFails) {
  EXPECT_THROW(manager->getTexture("textures/wood.png"), io::IOException);
  // With no entry for wood, the fallback asks for the full file name once more, which makes two
  // requests for one call. Neither failure is remembered, so the load below succeeds once the file
  // is there.
  EXPECT_THAT(context->requested, ElementsAre("textures/wood.png", "textures/wood.png"));
  context->files = {"textures/wood.png"};
  EXPECT_NE(nullptr, manager->getTexture("textures/wood.png"));
}

TEST_F(DefaultResourceManagerTest, AnyFailureOfTheFirstLoadTakesTheFallback) {
  context->files = {"out-of-memory"};
  // std::bad_alloc is no IOException and still leads to the entry for the base name.
  gr::Texture* fallback = manager->getTexture("out-of-memory");
  EXPECT_EQ(fallback, manager->getTexture("out-of-memory.png"));
}

TEST_F(DefaultResourceManagerTest, ShadersAreMadeForEveryRequest) {
  // Holding the first shader keeps its address taken, so the second cannot land on the same one by
  // chance.
  lang::Ptr<gr::Shader> first = manager->getShader("shaders/sprite", 3);
  lang::Ptr<gr::Shader> second = manager->getShader("shaders/sprite", 3);
  EXPECT_NE(first, second);
  EXPECT_EQ(2, context->shadersMade);
}

TEST_F(DefaultResourceManagerTest, CubeTexturesFailEveryTime) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      manager->getCubeTexture("sky");
      FAIL() << "no exception";
    } catch (const gr::GraphicsException& e) {
      EXPECT_EQ(lang::String("Cube textures not supported"), e.getMessage().format());
    }
  }
}

TEST_F(DefaultResourceManagerTest, ParticleSystemsAreCachedByBaseNameAndHandedOutAsCopies) {
  const std::map<std::string, std::string> keys = {{"texturename", "spark.png"},
                                                   {"shadername", "sprite-alpha"}};
  const std::string first = particletest::writeDescription("fire.txt", keys);
  context->files = {"a/spark.png"};
  lang::Ptr<hgr::ParticleSystem> original = manager->getParticleSystem(first.c_str(), "a", "shaders");
  EXPECT_THAT(context->requested, ElementsAre("a/spark.png"));

  // Another folder and suffix, the same base name: a copy of the cached system; its paths are not used.
  lang::Ptr<hgr::ParticleSystem> copy = manager->getParticleSystem("other/fire.cfg", "c", "d");
  EXPECT_NE(original, copy);
  // Compared by address: copies share one description instead of owning a duplicate.
  EXPECT_EQ(&original->description(), &copy->description());
  EXPECT_THAT(context->requested, ElementsAre("a/spark.png"));
}

TEST_F(DefaultResourceManagerTest, FailedParticleSystemLeavesNoEntry) {
  const std::string path =
      particletest::writeDescription("smoke.txt", {{"systemrate", particletest::ABSENT}});
  EXPECT_THROW(manager->getParticleSystem(path.c_str(), "", ""), io::IOException);
  particletest::writeDescription("smoke.txt", {{"texturename", "spark.png"}, {"shadername", "sprite"}});
  // An empty texture folder means the folder of the description itself, so the expected name is
  // the path up to its last slash plus /spark.png.
  context->files = {path.substr(0, path.rfind('/')) + "/spark.png"};
  EXPECT_NE(nullptr, lang::Ptr<hgr::ParticleSystem>(manager->getParticleSystem(path.c_str(), "", "")).get());
}

TEST_F(DefaultResourceManagerTest, ManagerHoldsTexturesAndItsContext) {
  context->files = {"a.png"};
  lang::Ptr<gr::Texture> texture = manager->getTexture("a.png");
  // One reference is the manager's cache, the other the test's pointer.
  EXPECT_EQ(2, texture->referenceCount());
  texture = nullptr;
  // From here the manager alone keeps the context alive.
  context = nullptr;
  EXPECT_EQ(0, FileSetContext::sm_destroyed);
  // The textures go first, while the context that made them still lives.
  manager = nullptr;
  EXPECT_EQ(1, FileSetContext::sm_destroyed);
}

TEST_F(DefaultResourceManagerTest, InstalledManagerIsProcessWide) {
  Globals::cleanup();
  hgr::ResourceManager* made = DefaultResourceManager::get(context);
  ASSERT_NE(nullptr, made);
  lang::Ptr<FileSetContext> other = new FileSetContext;
  // The second context is ignored: once a manager is installed, get returns that one.
  EXPECT_EQ(made, DefaultResourceManager::get(other));

  DefaultResourceManager::set(new CountedManager(context));
  EXPECT_NE(made, DefaultResourceManager::get(other));
  // The globals held the last reference, so clearing the slot destroys the manager; the globals
  // themselves stay.
  DefaultResourceManager::set(nullptr);
  EXPECT_EQ(1, CountedManager::sm_destroyed);
  ASSERT_NE(nullptr, Globals::get());
  EXPECT_EQ(nullptr, Globals::get()->resourceManager.get());
}

TEST_F(DefaultResourceManagerTest, GlobalsComeAndGo) {
  Globals::cleanup();
  Globals::cleanup();
  EXPECT_EQ(nullptr, lang::GlobalStorage::sm_instance.m_hgrGlobals);
  // No globals exist at this point, so set has to create them. init then replaces them, which
  // destroys the first manager, and cleanup destroys the second.
  DefaultResourceManager::set(new CountedManager(context));
  Globals::init();
  EXPECT_EQ(1, CountedManager::sm_destroyed);
  EXPECT_EQ(nullptr, Globals::get()->resourceManager.get());
  DefaultResourceManager::set(new CountedManager(context));
  Globals::cleanup();
  EXPECT_EQ(2, CountedManager::sm_destroyed);
  EXPECT_EQ(nullptr, Globals::get());
}

}  // namespace
