#ifndef HGR_RESOURCEMANAGER_H
#define HGR_RESOURCEMANAGER_H

#include <lang/Object.h>
#include <lang/String.h>

namespace gr {
class CubeTexture;
class Shader;
class Texture;
}  // namespace gr

namespace hgr {

class ParticleSystem;

// Hands out rendering resources by name, creating each through the rendering context on first request.
class ResourceManager : public lang::Object {
 public:
  // A new shader, owned by the caller.
  virtual gr::Shader* getShader(const lang::String& name, int flags) = 0;
  // Cached: the manager keeps the reference.
  virtual gr::Texture* getTexture(const lang::String& name) = 0;
  virtual gr::CubeTexture* getCubeTexture(const lang::String& name) = 0;
  // The particle system described by the file name, fetching its texture and shader from the given
  // folders.
  virtual ParticleSystem* getParticleSystem(const lang::String& name, const lang::String& texturePath,
                                            const lang::String& shaderPath) = 0;
};

}  // namespace hgr

#endif
