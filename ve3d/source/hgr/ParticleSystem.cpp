/*
 * Loads a particle system from its description file, keeps its playback state and passes drawing
 * to the renderer for the context's platform. load() reads and checks the description and fetches
 * its texture and shader, then refreshCachedValues() sizes the storage and restart() resets the
 * clocks. Copies share the description but start again from time zero with no live particles.
 * render() and update() communicate through m_renderMark, which can hold back updates of a system
 * nobody draws.
 */
#include <hgr/ParticleSystem.h>

#include <gr/Context.h>
#include <hgr/DefaultResourceManager.h>
#include <hgr/ParticleSystemDescription.h>
#include <io/FileInputStream.h>
#include <io/PathName.h>
#include <lang/Debug.h>
#include <lang/Float.h>
#include <lang/OutOfMemoryException.h>

#include <climits>
#include <cmath>

namespace hgr {

using lang::String;

namespace {

// Back ends with a particle renderer.
enum RendererPlatform {
  PLATFORM_DX = 0,
  PLATFORM_GLES1 = gr::Context::PLATFORM_OPENGL_ES_11,
  PLATFORM_N3D = 4,
  PLATFORM_GLES2 = 5
};

// The folder given, or else the description file's own, cut to the longest base a path joins.
String resourceFolder(const String& given, const String& descriptionName) {
  const String folder = given.length() > 0 ? given : String(io::PathName(descriptionName).parent().path());
  return folder.length() > io::PathName::MAX_PATH_LENGTH ? folder.substring(0, io::PathName::MAX_PATH_LENGTH)
                                                         : folder;
}

String resourcePath(const String& folder, const String& name) {
  return io::PathName(folder, name).path();
}

// Frames per row of the square frame grid.
int framesPerRow(int frames) {
  // check() admits only square counts, so the root is whole: 16 frames give 4 per row.
  return frames < 2 ? 1 : static_cast<int>(std::sqrt(static_cast<double>(frames)));
}

}  // namespace

ParticleSystem::ParticleSystem(gr::Context* context, const String& name, ResourceManager* resources,
                               const String& texturePath, const String& shaderPath)
    : m_time(0.0f), m_nextEmission(0.0f), m_renderMark(0.0f), m_stopTime(0.0f), m_lifeTime(0.0f) {
  setClassId(CLASSID_PARTICLESYSTEM);
  load(context, name, resources, texturePath, shaderPath);
}

ParticleSystem::ParticleSystem(const ParticleSystem& other)
    : Visual(other),
      m_description(other.m_description),
      m_time(0.0f),
      m_nextEmission(0.0f),
      m_renderMark(0.0f),
      m_stopTime(0.0f),
      m_lifeTime(0.0f),
      m_userBasis(other.m_userBasis) {
  // The shared description already has its frame table, but the copy needs particle storage of its
  // own.
  refreshCachedValues();
  restart();
}

ParticleSystem::~ParticleSystem() = default;

Node* ParticleSystem::clone() const {
  return new ParticleSystem(*this);
}

// A new description replaces the old one only when all of it loaded, so copies sharing the old
// one never see a half-read text.
void ParticleSystem::load(gr::Context* context, const String& name, ResourceManager* resources,
                          const String& texturePath, const String& shaderPath) {
  setName(name);
  const String textureFolder = resourceFolder(texturePath, name);
  const String shaderFolder = resourceFolder(shaderPath, name);
  lang::Ptr<Description> description = new Description;
  io::FileInputStream in(name);
  description->read(&in);
  // Must precede refreshCachedValues(), which sizes arrays by these counts and divides by the
  // frame grid's width.
  description->check(name);
  if (!resources) resources = DefaultResourceManager::get(context);
  description->texture = resources->getTexture(resourcePath(textureFolder, description->textureName));
  description->shader = resources->getShader(resourcePath(shaderFolder, description->shaderName), 0);
  description->shader->setTexture("BASEMAP", description->texture);
  m_description = description;
  // The geometry is sized for the description's particle count.
  m_primitive = nullptr;
  refreshCachedValues();
  restart();
}

// Dropped array slots keep the storage of their particle lists, so the simulation can fill every
// emission up to the limits without allocating.
void ParticleSystem::refreshCachedValues() {
  Description& description = *m_description;
  m_emissions.resize(description.systemMaxEmissions);
  for (Emission& emission : m_emissions) emission.particles.resize(description.emissionMaxParticles);
  m_emissions.resize(0);

  const int frames = description.textureFrames;
  // Two offsets a frame must stay countable.
  if (frames > INT_MAX / 2) lang::throw_OutOfMemoryException();
  const int perRow = framesPerRow(frames);
  // The width and height of one frame as a share of the texture: 0.25 for 16 frames.
  description.frameSize = 1.0f / static_cast<float>(perRow);
  description.frameOffsets.resize(2 * frames);
  for (int frame = 0; frame < frames; ++frame) {
    // Frame 6 of 16 sits in column 2 of row 1, so its pair of offsets is 0.5 and 0.25.
    description.frameOffsets[2 * frame] = static_cast<float>(frame % perRow) * description.frameSize;
    description.frameOffsets[2 * frame + 1] = static_cast<float>(frame / perRow) * description.frameSize;
  }
}

void ParticleSystem::restart() {
  m_time = 0.0f;
  m_nextEmission = 0.0f;
  // Below 0 means not drawn since the restart. Updates still run while there are no emissions;
  // once one exists, a system without particleUpdateAlways waits until render() sets the mark to
  // 0.
  m_renderMark = -lang::Float::MAX_VALUE;
  // Both limits are drawn anew at each restart, so systems sharing a description can end at
  // different times. A value that is not above 0 sets no limit.
  m_stopTime = m_description->systemStopTime.getRandomFloat();
  m_lifeTime = m_description->systemLifeTime.getRandomFloat();
  m_userBasis.generateOrthonormalBasisFromZ(m_description->particleUserNormal);
  m_emissions.resize(0);
}

void ParticleSystem::getShaders(lang::Array<gr::Shader*>& shaders) {
  shaders.add(m_description->shader);
}

void ParticleSystem::render(gr::Context* context, Camera* camera, int priority) {
  // Draws only in the pass whose priority equals the shader's, and a system without emissions
  // leaves the mark alone.
  if (m_description->shader->priority() != priority || m_emissions.isEmpty()) return;
  // Set before the platform is chosen, so updates go on even where no renderer exists.
  m_renderMark = 0.0f;
  switch (static_cast<int>(context->platform())) {
    case PLATFORM_N3D:
      renderN3D(context, camera);
      break;
    case PLATFORM_GLES2:
      renderGLES2(context, camera);
      break;
    case PLATFORM_DX:
      renderDX(context, camera);
      break;
    case PLATFORM_GLES1:
      renderGLES1(context, camera);
      break;
    default:
      lang::Debug::printf(
          "Particle systems used but ParticleSystem::render() not implemented on this platform!\n");
  }
}

// The ceiling set by the limits, not the current number: 4 emissions of 50 particles give 200,
// however few liveParticles() counts.
int ParticleSystem::particleCapacity() const {
  return m_description->systemMaxEmissions * m_description->emissionMaxParticles;
}

int ParticleSystem::liveParticles() const {
  int count = 0;
  for (const Emission& emission : m_emissions) count += emission.particles.size();
  return count;
}

}  // namespace hgr
