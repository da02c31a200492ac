/*
 * Publishes a script table named "particles" whose functions pass their arguments unchanged to one
 * Particles object, which does the limiting and the emitting. Separately, it turns a script-side
 * table entry into the definition record that Particles works from. Particles keeps the first
 * definition it gets for a name, so changes made to an entry after that have no effect on later
 * bursts.
 */
#include <ParticlesBinding.h>

#include <lua/LuaState.h>
#include <lua/LuaTable.h>

ParticlesBinding::ParticlesBinding(lua::LuaState* state, Particles& particles)
    : lua::LuaObject(state), m_particles(particles) {
  registerMethod("addParticles", this, &ParticlesBinding::addParticles);
  registerMethod("setSoftLimit", this, &ParticlesBinding::setSoftLimit);
  registerMethod("setHardLimit", this, &ParticlesBinding::setHardLimit);
  state->globals().setTable("particles", *this);
}

void ParticlesBinding::addParticles(const lang::String& name, float count, float x, float y, float width,
                                    float height, float angle, bool force) {
  m_particles.addParticles(name, count, x, y, width, height, angle, force);
}

// With a limit of 100 and a ratio of 0.5, an unforced burst of 20 on top of 90 live particles is
// cut to 10.
void ParticlesBinding::setSoftLimit(float count, float ratio) {
  m_particles.setSoftLimit(count, ratio);
}

void ParticlesBinding::setHardLimit(float count) {
  m_particles.setHardLimit(count);
}

Particles::ParticleSystemData ParticlesBinding::readDefinition(const lua::LuaTable& globals,
                                                               const lang::String& name) {
  const lua::LuaTable entry = globals.getTable("particleTable").getTable("particles").getTable(name);
  Particles::ParticleSystemData system;
  system.name = name;
  system.gravityX = entry.getNumber("gravityX");
  system.gravityY = entry.getNumber("gravityY");
  system.minVel = entry.getNumber("minVel");
  system.maxVel = entry.getNumber("maxVel");
  system.minAngleVel = entry.getNumber("minAngleVel");
  system.maxAngleVel = entry.getNumber("maxAngleVel");
  system.minScaleBegin = entry.getNumber("minScaleBegin");
  system.maxScaleBegin = entry.getNumber("maxScaleBegin");
  system.minScaleEnd = entry.getNumber("minScaleEnd");
  system.maxScaleEnd = entry.getNumber("maxScaleEnd");
  system.lifeTime = entry.getNumber("lifeTime");
  system.sheet = entry.getString("sheet");
  system.randomizeBirthPosition =
      entry.isBoolean("randomizeBirthPosition") ? entry.getBoolean("randomizeBirthPosition") : true;
  // Both bounds count or neither does: a lone one is ignored and the record's own values stay.
  // They are in degrees, which emit turns into radians.
  if (entry.isNumber("angleMinEmitter") && entry.isNumber("angleMaxEmitter")) {
    system.angleMinEmitter = entry.getNumber("angleMinEmitter");
    system.angleMaxEmitter = entry.getNumber("angleMaxEmitter");
  }
  // Only the text itself: a number never reads as "lifeTime".
  system.animateOverLifeTime = entry.getString("animation") == "lifeTime";
  const lua::LuaTable sprites = entry.getTable("sprites");
  const int entries = sprites.size();
  // Script positions start at 1, so entry 1 becomes sprite index 0.
  for (int i = 1; i <= entries; ++i) system.sprites.add(sprites.getString(i));
  return system;
}
