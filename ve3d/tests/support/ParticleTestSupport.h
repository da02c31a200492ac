/*
 * Feeds particle code with generated descriptions and records the rendering that results. A
 * description starts from a full set of valid keys, so a test states only what it changes.
 * ParticleContext notes each request and hands out fake shaders and primitives that write to its
 * one log, which keeps their calls in the order they happened across objects. The latest shader
 * and primitive stay reachable for inspection, and ParticleTest puts the context, resource manager
 * and camera together.
 */
#ifndef VE3D_TESTS_PARTICLETESTSUPPORT_H
#define VE3D_TESTS_PARTICLETESTSUPPORT_H

// Particle system descriptions as text, and a context of a back end with a particle renderer that
// records what the particle system asks of it: its shaders, textures and primitives.

#include "IoTestSupport.h"
#include "ShellTestSupport.h"

#include <gr/DIPrimitive.h>
#include <gr/Shader.h>
#include <gr/Texture.h>
#include <hgr/Camera.h>
#include <hgr/DefaultResourceManager.h>
#include <hgr/Globals.h>
#include <io/IOException.h>
#include <lang/Ptr.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace particletest {

using Log = std::vector<std::string>;

// Drops a key from a description.
const char* const ABSENT = "<absent>";

// Every key with a value that passes the check.
inline std::map<std::string, std::string> validKeys() {
  // The map sorts by key, so the text built from it lists keys alphabetically, not in the order
  // written here.
  return {
      {"systemmaxemissions", "4"},
      {"systemrate", "CONSTANT 1"},
      {"systemstoptime", "RANGE 1 2"},
      {"systemlifetime", "CONSTANT 3"},
      {"emissionmaxparticles", "16"},
      {"emissionrate", "CONSTANT 10"},
      {"emissionstoptime", "CONSTANT 1"},
      {"emissionlifetime", "CONSTANT 2"},
      {"emissionposition", "POINT 0 0 0"},
      {"particlelifetime", "RANGE 0.5 1"},
      {"particlestartvelocity", "SPHERE 1 0.5 0 0 0"},
      {"particlestartposition", "NONE"},
      {"particlestartsize", "CONSTANT 1"},
      {"particleendsize", "CONSTANT 2"},
      {"particlestartalpha", "CONSTANT 1"},
      {"particleendalpha", "CONSTANT 0"},
      {"particlestartcolor", "CONSTANT 1"},
      {"particleendcolor", "CONSTANT 0.5"},
      {"particlespriteelasticity", "CONSTANT 0"},
      {"particlespriterotation", "CONSTANT 0"},
      {"particlespritestartrotationspeed", "CONSTANT 0"},
      {"particlespriteendrotationspeed", "RANGE -1 1"},
      {"gravity", "-9.5"},
      {"wind", "1 0 -2"},
      {"textureframerate", "10"},
      {"textureframes", "4"},
      {"textureanimation", "LOOP"},
      {"textureview", "WORLDUP"},
      {"emissionlimitkill", "NONE"},
      {"systemlimitkill", "OLDEST"},
      {"particleupdatealways", "true"},
      {"texturename", "sparks/spark.png"},
      {"shadername", "particle-add"},
  };
}

// The valid description with some keys changed (the value ABSENT drops the key), then tail.
inline std::string descriptionText(const std::map<std::string, std::string>& changes = {},
                                   const std::string& tail = "") {
  std::map<std::string, std::string> keys = validKeys();
  // Replaces a known key's value or adds an unknown key. For example, {"gravity", "0"} gives the
  // line "gravity=0", and {"gravity", ABSENT} leaves gravity out.
  for (const auto& [key, value] : changes) keys[key] = value;
  std::string text = "-- a particle effect\n";
  for (const auto& [key, value] : keys) {
    if (value != ABSENT) text += key + "=" + value + "\n";
  }
  // The tail is added as it stands after the last key, so a test can append repeated keys or
  // malformed lines that the map could not hold.
  return text + tail;
}

// Writes the description to name in the running test's own folder; answers the path.
inline std::string writeDescription(const std::string& name,
                                    const std::map<std::string, std::string>& changes = {}) {
  const std::filesystem::path path = std::filesystem::path(shelltest::testFolder()) / name;
  // Lets name contain folders, as in "effects/fire.txt"; opening the stream would not create them.
  std::filesystem::create_directories(path.parent_path());
  // The temporary stream closes at the end of this statement, so the file is fully written before
  // its path is returned.
  std::ofstream(path) << descriptionText(changes);
  return path.string();
}

// The message of the io::IOException that action throws, or "" when it throws nothing.
inline std::string failureOf(const std::function<void()>& action) {
  return iotest::failureOf<io::IOException>(action);
}

// A texture without pixels: it has a name that can change and a fixed size of 64 by 64, whatever
// file the name refers to.
class FakeTexture : public gr::Texture {
 public:
  explicit FakeTexture(const lang::String& name) : m_name(name) {}
  void blt(int, int, const void*, int, int, int, int, const gr::SurfaceFormat&, const void*,
           const gr::SurfaceFormat&) override {}
  void clear() override {}
  gr::Rect rect() const override { return gr::Rect(width(), height()); }
  void getData(void**, int*) const override {}
  const lang::String& getName() const override { return m_name; }
  void setName(const lang::String& name) override { m_name = name; }
  int width() const override { return 64; }
  int height() const override { return 64; }
  gr::SurfaceFormat format() const override { return gr::SurfaceFormat(gr::SurfaceFormat::A8R8G8B8); }

 private:
  lang::String m_name;
};

// Logs what drawing does with it; keeps the matrices and textures it is given.
class FakeShader : public gr::Shader {
 public:
  // The log is borrowed, not owned, and must outlive the shader and its clones.
  FakeShader(const lang::String& name, Log* log) : m_name(name), m_log(log) {}

  // What begin() answers; a test can set it to 2 to see whether the drawing code runs both passes.
  int passes = 1;
  int shaderPriority = 0;
  // A plain pointer that does not keep the texture alive.
  gr::BaseTexture* basemap = nullptr;
  std::map<int, math::float4x4> matrices;

  // The clone shares the name and the log, but starts with one pass, priority 0, no base map and
  // no matrices.
  Shader* clone() const override { return new FakeShader(m_name, m_log); }
  void setTechnique(const char*) override {}
  bool hasTechnique(const char*) override { return true; }
  void setTexture(ParamType, gr::BaseTexture*) override {}
  void setTexture(const char* name, gr::BaseTexture* texture) override {
    // Compares the text, not the pointer. Textures set under other names are ignored.
    if (std::string(name) == "BASEMAP") basemap = texture;
  }
  void setMatrix(ParamType id, const math::float4x4& m) override {
    // The map keeps just the latest matrix for each parameter, while the log gains an entry for
    // every call.
    matrices[id] = m;
    m_log->push_back(std::string("setMatrix ") + toString(id));
  }
  void setMatrix(const char*, const math::float4x4&) override {}
  void setMatrixArray(ParamType, math::float4x4**, int) override {}
  void setVector(ParamType, const math::float4&) override {}
  void setVector(const char*, const math::float4&) override {}
  void setFloat(ParamType, float) override {}
  void setFloat(const char*, float) override {}
  // Answers the base map whatever name is asked for.
  gr::BaseTexture* getTexture(const char*) override { return basemap; }
  math::float4x4 getMatrix(const char*) override { return math::float4x4(); }
  math::float4 getVector(const char*) override { return math::float4(); }
  float getFloat(const char*) override { return 0.0f; }
  int begin() override {
    m_log->push_back("begin");
    return passes;
  }
  void beginPass(int pass) override { m_log->push_back("beginPass " + std::to_string(pass)); }
  void endPass() override { m_log->push_back("endPass"); }
  void end() override { m_log->push_back("end"); }
  void setName(const lang::String& name) override { m_name = name; }
  void setSort(SortType) override {}
  int priority() const override { return shaderPriority; }
  SortType sort() const override { return SORT_NONE; }
  bool enabled() const override { return true; }
  const lang::String& name() const override { return m_name; }

 private:
  lang::String m_name;
  Log* m_log;
};

// System-memory geometry that logs its locks and draws.
class FakePrimitive : public gr::DIPrimitive {
 public:
  FakePrimitive(PrimType type, const gr::VertexFormat& format, int vertices, int indices, Log* log)
      : m_type(type), m_log(log) {
    // The format is aligned in a copy, so the stored layout can differ from the one asked for. The
    // context's primitiveRequests keep the format as requested.
    gr::VertexFormat aligned = format;
    aligned.setAlignEach(4);
    setFormat(aligned, vertices, indices);
  }

  // The lock type is logged as its enum number.
  void lock(LockType type) override { m_log->push_back("lock " + std::to_string(type)); }
  void unlock() override { m_log->push_back("unlock"); }
  void setShader(gr::Shader* shader) override { m_shader = shader; }
  // Logs the end of the vertex range as it stands at the draw, so a range ending at 24 gives
  // "render 24".
  void render() override { m_log->push_back("render " + std::to_string(vertexRangeEnd())); }
  PrimType type() const override { return m_type; }
  gr::Shader* shader() const override { return m_shader; }

  template <class T>
  const T* element(gr::VertexFormat::DataType type, int vertex) {
    unsigned char* data;
    int pitch;
    getVertexDataPtr(type, &data, &pitch);
    // The pitch is in bytes: with a pitch of 24, vertex 3 starts 72 bytes after the first. T must
    // match the element's stored type, and vertex must be within the buffer, as neither is
    // checked.
    return reinterpret_cast<const T*>(data + vertex * pitch);
  }

 private:
  PrimType m_type;
  gr::Shader* m_shader = nullptr;
  Log* m_log;
};

// A context of a back end that the particle system draws on (or not), with a settable viewport
// and projection.
class ParticleContext : public shelltest::StubContext {
 public:
  // The platform is taken as a number and cast in platform(), so a test can also pass a code for a
  // back end the particle system does not draw on.
  explicit ParticleContext(int platformCode, OrientationType orientation = ORIENTATION_0)
      : StubContext(320, 480, orientation), platformCode(platformCode) {}

  int platformCode;
  // Set apart from the context's own size, so a test that changes one has to change the other
  // itself if they should agree.
  gr::Rect viewportRect = gr::Rect(320, 480);
  math::float4x4 projection = math::float4x4(1.0f);
  // Shaders and primitives hold this object's address, so the context must outlive those it made.
  // It is declared before lastPrimitive and lastShader, which are therefore destroyed first.
  Log log;
  std::vector<std::string> shaderRequests;
  std::vector<std::string> textureRequests;
  struct PrimitiveRequest {
    gr::Primitive::PrimType type;
    gr::VertexFormat format;
    int vertices;
    int indices;
    int usage;  // -1 for the context's dynamic primitive
  };
  std::vector<PrimitiveRequest> primitiveRequests;
  // Holding the latest primitive and shader here lets a test inspect them after the code under
  // test has let go. The next creation replaces them.
  lang::Ptr<FakePrimitive> lastPrimitive;
  lang::Ptr<FakeShader> lastShader;

  gr::Shader* createShader(const lang::String& name, int flags) override {
    // An entry is the name, a space and the flags, such as "particle-add 0".
    shaderRequests.push_back(std::string(name.c_str()) + " " + std::to_string(flags));
    lastShader = new FakeShader(name, &log);
    return lastShader;
  }
  gr::Texture* createTexture(const lang::String& name) override {
    textureRequests.push_back(name.c_str());
    return new FakeTexture(name);
  }
  gr::Primitive* createPrimitive(gr::Primitive::PrimType type, const gr::VertexFormat& format, int vertices,
                                 int indices, UsageFlags usage) override {
    return makePrimitive({type, format, vertices, indices, usage});
  }
  gr::Primitive* getDynamicPrimitive(gr::Primitive::PrimType type, const gr::VertexFormat& format,
                                     int vertices, int indices) override {
    // Shares makePrimitive with createPrimitive; the usage of -1 is what tells the two kinds of
    // request apart afterwards.
    return makePrimitive({type, format, vertices, indices, -1});
  }
  const gr::Rect& viewport() const override { return viewportRect; }
  const math::float4x4& projectionTransform() const override { return projection; }
  PlatformType platform() const override { return static_cast<PlatformType>(platformCode); }

 private:
  gr::Primitive* makePrimitive(const PrimitiveRequest& request) {
    primitiveRequests.push_back(request);
    lastPrimitive = new FakePrimitive(request.type, request.format, request.vertices, request.indices, &log);
    return lastPrimitive;
  }
};

// A context of the given platform, its resource manager and a camera; the engine's globals are
// cleaned up after the test.
class ParticleTest : public ::testing::Test {
 protected:
  // The context member is declared before resources, so it is already built when the resource
  // manager receives it. A fixture derived from this one chooses the platform code.
  explicit ParticleTest(int platformCode)
      : context(new ParticleContext(platformCode)), resources(new hgr::DefaultResourceManager(context)) {}
  // The body runs before the members are destroyed, so the globals are cleaned up while the
  // context and resource manager still exist.
  ~ParticleTest() override { hgr::Globals::cleanup(); }

  lang::Ptr<ParticleContext> context;
  lang::Ptr<hgr::ResourceManager> resources;
  hgr::Camera camera;
};

}  // namespace particletest

#endif
