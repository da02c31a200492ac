#ifndef PARTICLES_H
#define PARTICLES_H

#include <game/HeldSprite.h>
#include <lang/Array.h>
#include <lang/Hashtable.h>
#include <lang/String.h>
#include <lua/LuaObject.h>

class GameLua;

namespace game {
class Resources;
}  // namespace game
namespace gr {
class Context;
}
namespace lua {
class LuaState;
}

// The game's 2D sprite particles. Scripts describe particle systems in particleTable.particles
// (by name) and emit bursts with particles.addParticles; every live particle moves under its
// system's gravity, turns, scales, steps through its sprites when animated and is dropped when its
// lifetime is over or it passes below y = 0. Each is drawn as one sprite under the game's view.
// A soft limit (bursts above it are scaled down) and a hard limit bound the live particles unless a
// burst is forced. The object's script table is the global particles. Main thread only.
class Particles : public lua::LuaObject {
 public:
  // One system definition, read from its script table the first time its name is emitted and kept
  // unchanged until the object goes.
  struct ParticleSystemData {
    lang::String name;
    lang::Array<lang::String> sprites;
    lang::String sheet;
    bool animateOverLifeTime = false;
    bool randomizeBirthPosition = true;
    float minVel = 0, maxVel = 0;
    float minAngleVel = 0, maxAngleVel = 0;
    float minScaleBegin = 0, maxScaleBegin = 0;
    float minScaleEnd = 0, maxScaleEnd = 0;
    float lifeTime = 0;
    float gravityX = 0, gravityY = 0;
    float angleMinEmitter = 0, angleMaxEmitter = 360;  // degrees
  };

  // One live particle: its names are those of its definition, which outlives it, so moving
  // particles about copies no text. It holds its sprite, which stays drawable while the particle
  // lives, whatever the registry does with the sheet.
  struct ParticleData {
    float x, y;      // level units, y downwards
    float vx, vy;    // units per second
    float angle;     // radians
    float angleVel;  // radians per second
    float scaleBegin, scaleEnd, scale;
    float age, lifeTime;      // seconds
    game::HeldSprite sprite;  // empty when its sheet or name is not loaded: then it is not drawn
    const ParticleSystemData* system;
    int frame;        // 1-based place of the shown sprite in the definition's list (1 unless animated)
    int spriteIndex;  // 0-based place of the shown sprite in the definition's list
    bool animated;

    const lang::String& systemName() const { return system->name; }
    const lang::String& spriteName() const { return system->sprites[spriteIndex]; }
  };

  // Publishes the table as the global particles with its three functions. game and resources must
  // outlive the object. The limits start at 40, 0.5 and 125.
  Particles(lua::LuaState* state, GameLua* game, game::Resources* resources);
  ~Particles() override;
  Particles(const Particles&) = delete;
  Particles& operator=(const Particles&) = delete;

  // Emits a burst of the named system at (x, y): count particles (a fraction counts as one more),
  // scaled down above the soft limit and cut at the hard limit unless force is set, born in the
  // width x height rectangle centred on (x, y) turned by angle (radians). A definition that cannot
  // be read raises lua::LuaException; one whose sprite list is empty emits nothing.
  void addParticles(const lang::String& name, float count, float x, float y, float width, float height,
                    float angle, bool force);
  // Counts are truncated toward zero (saturating; NaN gives 0); the ratio is kept as given.
  void setSoftLimit(float count, float ratio);
  void setHardLimit(float count);

  // Ages, moves, turns, scales and animates every particle by dt seconds; drops those past their
  // lifetime or below y = 0 (as they stood before this step) in one pass that keeps the order of
  // the others.
  void update(float dt);
  // Draws every particle with a sprite and a non-zero scale, oldest first, under the game's view;
  // leaves the render state as the last one drawn set it.
  void draw(gr::Context* context);
  // Empties the live list (its storage kept); definitions and limits stay.
  void clearAll();

  const lang::Array<ParticleData>& liveParticles() const { return m_liveParticles; }
  // The definition of name, or null when it has not been read yet.
  const ParticleSystemData* system(const lang::String& name) const { return m_systems.get(name); }
  int softLimit() const { return m_softLimit; }
  float softLimitRatio() const { return m_softLimitRatio; }
  int hardLimit() const { return m_hardLimit; }

 private:
  GameLua* m_gameLua;
  game::Resources* m_resources;
  lang::Array<ParticleData> m_liveParticles;
  lang::Hashtable<lang::String, ParticleSystemData*> m_systems;
  float m_softLimitRatio;
  int m_softLimit;
  int m_hardLimit;

  ParticleSystemData* definition(const lang::String& name);
  ParticleSystemData* readDefinition(const lang::String& name) const;
  void emit(ParticleSystemData* system, float x, float y, float width, float height, float angle);
  game::Sprite* spriteOf(const ParticleSystemData& system, int index) const;
};

#endif
