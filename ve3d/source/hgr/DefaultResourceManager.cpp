/*
 * Makes shaders, textures and particle systems through one held context and remembers everything
 * but the shaders by name. A texture is sought under its full name first, and a failure there
 * falls back to an entry under the base name in the same map. The static set() and get() keep one
 * manager in Globals, creating both when first needed.
 */
#include <hgr/DefaultResourceManager.h>

#include <gr/Shader.h>
#include <hgr/Globals.h>
#include <io/PathName.h>

namespace hgr {

DefaultResourceManager::DefaultResourceManager(gr::Context* context) : m_context(context) {}

DefaultResourceManager::~DefaultResourceManager() {
  // Textures first, while the context that made them is still held.
  m_textures.clear();
}

gr::Shader* DefaultResourceManager::getShader(const lang::String& name, int flags) {
  return m_context->createShader(name, flags);
}

gr::Texture* DefaultResourceManager::getTexture(const lang::String& name) {
  TextureResource& entry = m_textures[name];
  if (entry.texture) return entry.texture;
  try {
    // A throw here leaves the entry's texture unset, so the next request for this name tries the
    // file again.
    entry.texture = m_context->createTexture(getTextureSystemFilename(name));
    return entry.texture;
  } catch (...) {
    // Whatever went wrong, a texture cached under the file's base name may stand in.
  }
  return getTextureByBaseName(name);
}

gr::Texture* DefaultResourceManager::getTextureByBaseName(const lang::String& name) {
  lang::String baseName(io::PathName(name).basename());
  TextureResource& entry = m_textures[baseName];
  if (entry.texture) return entry.texture;
  // The first full name to arrive is kept: after "a/x.png", a request for "b/x.png" that falls
  // back here loads "a/x.png".
  if (entry.filename.length() == 0) entry.filename = name;
  entry.texture = m_context->createTexture(getTextureSystemFilename(entry.filename));
  return entry.texture;
}

gr::CubeTexture* DefaultResourceManager::getCubeTexture(const lang::String& name) {
  lang::Ptr<gr::CubeTexture>& entry = m_cubeTextures[name];
  if (!entry) entry = m_context->createCubeTexture(name);
  return entry;
}

ParticleSystem* DefaultResourceManager::getParticleSystem(const lang::String& name,
                                                          const lang::String& texturePath,
                                                          const lang::String& shaderPath) {
  lang::String key(io::PathName(name).basename());
  // The copy shares the cached description but has its own clock and emissions; the very first
  // caller receives the cached object itself.
  if (ParticleSystem* cached = m_particleSystems[key]) return new ParticleSystem(*cached);
  // Made before it is cached: a description that fails leaves the entry empty.
  ParticleSystem* system = new ParticleSystem(m_context, name, this, texturePath, shaderPath);
  m_particleSystems[key] = system;
  return system;
}

void DefaultResourceManager::set(ResourceManager* manager) {
  if (!Globals::get()) Globals::init();
  Globals::get()->resourceManager = manager;
}

ResourceManager* DefaultResourceManager::get(gr::Context* context) {
  if (!Globals::get()) Globals::init();
  // The context matters only while no manager is set; afterwards it is ignored.
  if (!Globals::get()->resourceManager) set(new DefaultResourceManager(context));
  return Globals::get()->resourceManager;
}

}  // namespace hgr
