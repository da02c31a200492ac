#ifndef PARTICLES_H
#define PARTICLES_H

#include <game/HeldSprite.h>
#include <lang/Array.h>
#include <lang/Hashtable.h>
#include <lang/String.h>

#include <deque>
#include <functional>
#include <unordered_map>
#include <vector>

namespace game {
class Resources;
class Sprite;
}  // namespace game
namespace gr {
class Context;
}

// The level's 2D sprite particles. Systems are described by name (read on first use through the
// definition source) and emit bursts; every live particle moves under its system's gravity, turns,
// scales, steps through its sprites when animated and is dropped when its lifetime is over or it
// passes below y = 0. Each is drawn as one sprite under the level's view. A soft limit (bursts
// above it are scaled down) and a hard limit bound the live particles unless a burst is forced.
// Knows nothing of scripts: ParticlesBinding publishes it. Main thread only.
class Particles {
 public:
  // One system definition, read the first time its name is emitted and kept unchanged until the
  // object goes.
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

  // One live particle, plain data so that a frame moves and drops thousands at memcpy cost. What it
  // shows (its definition, which outlives it, the place of its sprite there and the sprite, held
  // whatever the registry does with the sheet meanwhile) is kept once for all the particles that
  // show the same: ask the Particles object (systemOf, spriteIndexOf, spriteOf).
  struct ParticleData {
    float x, y;      // level units, y downwards
    float vx, vy;    // units per second
    float angle;     // radians
    float angleVel;  // radians per second
    float scaleBegin, scaleEnd, scale;
    float age;  // seconds
    int look;   // its place in the Particles object's looks
  };

  // Reads the definition of a name; raises the error of a definition that cannot be read.
  using DefinitionSource = std::function<ParticleSystemData(const lang::String& name)>;

  // resources must outlive the object. The limits start at the world settings' defaults.
  Particles(game::Resources* resources, DefinitionSource definitions);
  Particles(const Particles&) = delete;
  Particles& operator=(const Particles&) = delete;

  // Emits a burst of the named system at (x, y): count particles (a fraction counts as one more),
  // scaled down above the soft limit and cut at the hard limit unless force is set, born in the
  // width x height rectangle centred on (x, y) turned by angle (radians). A definition that cannot
  // be read raises its source's error; one whose sprite list is empty emits nothing. No burst grows
  // the live list past WorldSettings::MAX_LIVE_PARTICLES: lang::OutOfMemoryException is raised,
  // keeping the particles emitted before.
  void addParticles(const lang::String& name, float count, float x, float y, float width, float height,
                    float angle, bool force);
  // Counts are truncated toward zero (saturating; NaN gives 0); the ratio is kept as given.
  void setSoftLimit(float count, float ratio);
  void setHardLimit(float count);

  // Ages, moves, turns, scales and animates every particle by dt seconds; drops those past their
  // lifetime or below y = 0 (as they stood before this step) in one pass that keeps the order of
  // the others.
  void update(float dt);
  // Draws every particle with a sprite and a non-zero scale, oldest first, under the view that
  // shows the level point (X, Y) at (scale (X - left), scale (Y - top)); leaves the render state
  // as the last one drawn set it.
  void draw(gr::Context* context, float left, float top, float scale) const;
  // Empties the live list (its storage kept); definitions and limits stay.
  void clearAll();

  const std::vector<ParticleData>& liveParticles() const { return m_liveParticles; }
  // What a live particle shows, valid while it lives: its definition, the 0-based place of its
  // sprite in the definition's list, the 1-based frame (1 unless animated), the sprite's name, and
  // the sprite, null when its sheet or name was not loaded as it took it (it is then not drawn).
  const ParticleSystemData& systemOf(const ParticleData& particle) const { return *lookOf(particle).system; }
  int spriteIndexOf(const ParticleData& particle) const { return lookOf(particle).spriteIndex; }
  int frameOf(const ParticleData& particle) const {
    return systemOf(particle).animateOverLifeTime ? spriteIndexOf(particle) + 1 : 1;
  }
  const lang::String& spriteNameOf(const ParticleData& particle) const {
    return systemOf(particle).sprites[spriteIndexOf(particle)];
  }
  game::Sprite* spriteOf(const ParticleData& particle) const { return lookOf(particle).sprite.get(); }
  // The definition of name, or null when it has not been read yet.
  const ParticleSystemData* system(const lang::String& name) const { return m_systems.get(name); }
  int softLimit() const { return m_softLimit; }
  float softLimitRatio() const { return m_softLimitRatio; }
  int hardLimit() const { return m_hardLimit; }

 private:
  // What the live particles of one definition showing one of its sprites share, counted here rather
  // than per particle: dropping a particle is a plain decrement, and the sprite (with its sheet)
  // goes once none shows it. The sprite is part of the key: a sheet reloaded meanwhile gives the
  // particles emitted after it a look of their own.
  struct Look {
    const ParticleSystemData* system = nullptr;  // null while the look is free
    int spriteIndex = 0;
    game::HeldSprite sprite;
    int users = 0;
  };
  struct LookKey {
    const ParticleSystemData* system;
    int spriteIndex;
    const game::Sprite* sprite;
    bool operator==(const LookKey& other) const {
      return system == other.system && spriteIndex == other.spriteIndex && sprite == other.sprite;
    }
  };
  struct LookKeyHash {
    size_t operator()(const LookKey& key) const;
  };

  game::Resources* m_resources;
  DefinitionSource m_definitions;
  std::vector<ParticleData> m_liveParticles;     // dropping the tail costs nothing: plain data
  std::deque<ParticleSystemData> m_systemStore;  // stable addresses for the particles' pointers
  lang::Hashtable<lang::String, const ParticleSystemData*> m_systems;
  std::vector<Look> m_looks;
  std::vector<int> m_freeLooks;
  std::unordered_map<LookKey, int, LookKeyHash> m_lookOfKey;
  float m_softLimitRatio;
  int m_softLimit;
  int m_hardLimit;

  const ParticleSystemData& definition(const lang::String& name);
  void emit(const ParticleSystemData& system, float x, float y, float width, float height, float angle);
  const Look& lookOf(const ParticleData& particle) const { return m_looks[particle.look]; }
  int takeLook(const ParticleSystemData& system, int spriteIndex);
  void dropUnusedLooks();
};

#endif
