#ifndef PARTICLESBINDING_H
#define PARTICLESBINDING_H

#include <Particles.h>

#include <lua/LuaObject.h>

namespace lua {
class LuaState;
class LuaTable;
}  // namespace lua

// Publishes the level's particles to the scripts as the global particles, with addParticles,
// setSoftLimit and setHardLimit; the systems are read from the scripts' particleTable.particles.
class ParticlesBinding : public lua::LuaObject {
 public:
  // particles must outlive the object.
  ParticlesBinding(lua::LuaState* state, Particles& particles);

  // The definition of particleTable.particles[name] in the scripts' globals. The whole entry is
  // read before anything is kept; a part that is missing or of the wrong kind raises
  // lua::LuaException.
  static Particles::ParticleSystemData readDefinition(const lua::LuaTable& globals, const lang::String& name);

 private:
  Particles& m_particles;

  void addParticles(const lang::String& name, float count, float x, float y, float width, float height,
                    float angle, bool force);
  void setSoftLimit(float count, float ratio);
  void setHardLimit(float count);
};

#endif
