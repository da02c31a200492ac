#ifndef HGR_DEFAULTRESOURCEMANAGER_H
#define HGR_DEFAULTRESOURCEMANAGER_H

#include <gr/Context.h>
#include <gr/CubeTexture.h>
#include <gr/Texture.h>
#include <hgr/ParticleSystem.h>
#include <hgr/ResourceManager.h>
#include <lang/Hash.h>
#include <lang/Hashtable.h>
#include <lang/Ptr.h>
#include <lang/String.h>

namespace hgr {

// The resource cache over one rendering context: every texture and cube texture asked for is kept until the
// manager goes. A texture that fails to load falls back to one cached under its file's base name.
class DefaultResourceManager : public ResourceManager {
 public:
  // A texture cache entry: the texture (null until loaded) and, for a base-name entry made by the fallback,
  // the file it is loaded from.
  struct TextureResource {
    lang::Ptr<gr::Texture> texture;
    lang::String filename;
  };

  explicit DefaultResourceManager(gr::Context* context);
  ~DefaultResourceManager() override;

  gr::Shader* getShader(const lang::String& name, int flags) override;
  gr::Texture* getTexture(const lang::String& name) override;
  gr::CubeTexture* getCubeTexture(const lang::String& name) override;
  // Cached under the description file's base name: the first request gets the cached system
  // itself, later ones a copy of it that the caller owns.
  ParticleSystem* getParticleSystem(const lang::String& name, const lang::String& texturePath,
                                    const lang::String& shaderPath) override;

  // The file name handed to the context for a texture name: the name itself.
  lang::String getTextureSystemFilename(const lang::String& name) const { return name; }

  // Installs the process-wide manager (null uninstalls), releasing the previous one.
  static void set(ResourceManager* manager);
  // The installed manager; one for context is made and installed when there is none.
  static ResourceManager* get(gr::Context* context);

 private:
  lang::Ptr<gr::Context> m_context;
  lang::Hashtable<lang::String, TextureResource, lang::Hash<lang::String> > m_textures;
  lang::Hashtable<lang::String, lang::Ptr<gr::CubeTexture>, lang::Hash<lang::String> > m_cubeTextures;
  lang::Hashtable<lang::String, lang::Ptr<ParticleSystem>, lang::Hash<lang::String> > m_particleSystems;

  gr::Texture* getTextureByBaseName(const lang::String& name);
};

}  // namespace hgr

#endif
