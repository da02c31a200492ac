#include <Particles.h>
#include <WorldSettings.h>

#include <GameLua.h>

#include <game/Anchor.h>
#include <game/Resources.h>
#include <game/Sprite.h>
#include <game/SpriteSheet.h>
#include <gr/Context.h>
#include <gr/RenderState2D.h>
#include <lang/Integer.h>
#include <lang/Math.h>
#include <lang/OutOfMemoryException.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>
#include <math/RandomUtil.h>

#include <cmath>
#include <memory>

namespace {

// A draw in [low, high].
float randomIn(float low, float high) {
  return low + math::RandomUtil::random() * (high - low);
}

// The scale a particle is drawn at divides its position: 0, NaN and the infinities draw nothing.
bool drawableScale(float scale) {
  return scale != 0.0f && std::isfinite(scale);
}

}  // namespace

Particles::Particles(lua::LuaState* state, GameLua* game, game::Resources* resources)
    : lua::LuaObject(state),
      m_gameLua(game),
      m_resources(resources),
      m_softLimitRatio(WorldSettings::DEFAULT_SOFT_LIMIT_RATIO),
      m_softLimit(WorldSettings::DEFAULT_SOFT_LIMIT),
      m_hardLimit(WorldSettings::DEFAULT_HARD_LIMIT) {
  registerMethod("addParticles", this, &Particles::addParticles);
  registerMethod("setSoftLimit", this, &Particles::setSoftLimit);
  registerMethod("setHardLimit", this, &Particles::setHardLimit);
  state->globals().setTable("particles", *this);
}

Particles::~Particles() {
  for (auto& entry : m_systems) delete entry.value;
}

void Particles::setSoftLimit(float count, float ratio) {
  m_softLimit = lang::Integer::saturate(count);
  m_softLimitRatio = ratio;
}

void Particles::setHardLimit(float count) {
  m_hardLimit = lang::Integer::saturate(count);
}

void Particles::clearAll() {
  m_liveParticles.resize(0);
}

void Particles::addParticles(const lang::String& name, float count, float x, float y, float width,
                             float height, float angle, bool force) {
  if (!force) {
    const float live = float(m_liveParticles.size());
    if (count + live > float(m_softLimit)) count *= m_softLimitRatio;
    if (count + live > float(m_hardLimit)) count = float(m_hardLimit) - live;
    if (!(count > 0)) return;  // NaN too
  }
  ParticleSystemData* system = definition(name);
  if (!(count > 0)) return;
  // A definition without sprites has nothing to show: its bursts emit nothing.
  if (system->sprites.isEmpty()) return;
  for (int i = 0; float(i) < count; ++i) {
    if (m_liveParticles.size() >= WorldSettings::MAX_LIVE_PARTICLES) lang::throw_OutOfMemoryException();
    emit(system, x, y, width, height, angle);
  }
}

// Read once per run: later bursts of the name are a hash lookup, whatever particleTable holds then.
Particles::ParticleSystemData* Particles::definition(const lang::String& name) {
  if (ParticleSystemData* known = m_systems.get(name)) return known;
  ParticleSystemData* system = readDefinition(name);
  m_systems[name] = system;
  return system;
}

// The whole entry is read before anything is kept: a read that fails leaves no definition behind.
Particles::ParticleSystemData* Particles::readDefinition(const lang::String& name) const {
  const lua::LuaTable entry = m_gameLua->getTable("particleTable").getTable("particles").getTable(name);
  std::unique_ptr<ParticleSystemData> system(new ParticleSystemData());
  system->name = name;
  system->gravityX = entry.getNumber("gravityX");
  system->gravityY = entry.getNumber("gravityY");
  system->minVel = entry.getNumber("minVel");
  system->maxVel = entry.getNumber("maxVel");
  system->minAngleVel = entry.getNumber("minAngleVel");
  system->maxAngleVel = entry.getNumber("maxAngleVel");
  system->minScaleBegin = entry.getNumber("minScaleBegin");
  system->maxScaleBegin = entry.getNumber("maxScaleBegin");
  system->minScaleEnd = entry.getNumber("minScaleEnd");
  system->maxScaleEnd = entry.getNumber("maxScaleEnd");
  system->lifeTime = entry.getNumber("lifeTime");
  system->sheet = entry.getString("sheet");
  system->randomizeBirthPosition =
      entry.isBoolean("randomizeBirthPosition") ? entry.getBoolean("randomizeBirthPosition") : true;
  if (entry.isNumber("angleMinEmitter") && entry.isNumber("angleMaxEmitter")) {
    system->angleMinEmitter = entry.getNumber("angleMinEmitter");
    system->angleMaxEmitter = entry.getNumber("angleMaxEmitter");
  }
  // Only the text itself: a number never reads as "lifeTime".
  system->animateOverLifeTime = entry.getString("animation") == "lifeTime";
  const lua::LuaTable sprites = entry.getTable("sprites");
  const int entries = sprites.size();
  for (int i = 1; i <= entries; ++i) system->sprites.add(sprites.getString(i));
  return system.release();
}

// The random numbers are drawn in a fixed order: birth position (two, when randomized), the two
// velocity components, the rotation, the angular velocity, the two scales, then the sprite (one,
// unless animated).
void Particles::emit(ParticleSystemData* system, float x, float y, float width, float height, float angle) {
  ParticleData p;
  p.x = x;
  p.y = y;
  if (system->randomizeBirthPosition) {
    const float dx = (math::RandomUtil::random() - 0.5f) * width;
    const float dy = (math::RandomUtil::random() - 0.5f) * height;
    const float cosine = std::cos(angle), sine = std::sin(angle);
    p.x = x + dx * cosine - dy * sine;
    p.y = y + dx * sine + dy * cosine;
  }
  p.vx = randomIn(system->minVel, system->maxVel);
  p.vy = randomIn(system->minVel, system->maxVel);
  p.angle = randomIn(system->angleMinEmitter, system->angleMaxEmitter) * lang::Math::PI / 180.0f;
  p.angleVel = randomIn(system->minAngleVel, system->maxAngleVel);
  p.scaleBegin = randomIn(system->minScaleBegin, system->maxScaleBegin);
  p.scaleEnd = randomIn(system->minScaleEnd, system->maxScaleEnd);
  p.scale = p.scaleBegin;
  p.age = 0;
  p.lifeTime = system->lifeTime;
  p.frame = 1;
  p.system = system;
  p.animated = system->animateOverLifeTime;
  const int sprites = system->sprites.size();
  int index = 0;
  if (!p.animated) {
    // The draw is below 1, but its product may round up to the count: kept to the last index.
    index = lang::Integer::saturate(std::floor(math::RandomUtil::random() * float(sprites)));
    if (index > sprites - 1) index = sprites - 1;
    if (index < 0) index = 0;
  }
  p.spriteIndex = index;
  p.sprite = spriteOf(*system, index);
  m_liveParticles.add(p);
}

game::Sprite* Particles::spriteOf(const ParticleSystemData& system, int index) const {
  const game::SpriteSheet* sheet = m_resources->getSpriteSheet(system.sheet);
  return sheet ? sheet->getSprite(system.sprites[index]) : nullptr;
}

// One pass over the list: each particle that stays is advanced and moved down over the gaps that
// the dropped ones left, so a frame costs O(n) however many expire, and the order is kept.
void Particles::update(float dt) {
  ParticleData* particles = m_liveParticles.data();
  const int count = m_liveParticles.size();
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    ParticleData& p = particles[i];
    p.age += dt;
    // The y test uses the position reached in the previous frame.
    if (p.age > p.lifeTime || p.y > 0) continue;
    const ParticleSystemData& system = *p.system;
    p.vx += system.gravityX * dt;
    p.vy += system.gravityY * dt;
    p.x += p.vx * dt;
    p.y += p.vy * dt;
    p.angle += p.angleVel * dt;
    const float t = p.age / p.lifeTime;
    p.scale = p.scaleBegin + t * (p.scaleEnd - p.scaleBegin);
    if (p.animated) {
      // Each sprite shows for an equal share of the lifetime, its end included; NaN shows the first.
      const int sprites = system.sprites.size();
      int frame = lang::Integer::saturate(std::ceil(t * float(sprites)));
      if (frame < 1) frame = 1;
      if (frame > sprites) frame = sprites;
      if (frame != p.frame) {
        p.frame = frame;
        p.spriteIndex = frame - 1;
        p.sprite = spriteOf(system, p.spriteIndex);
      }
    }
    if (kept != i) particles[kept] = std::move(p);
    ++kept;
  }
  m_liveParticles.resize(kept);
}

void Particles::draw(gr::Context* context) {
  gr::RenderState2D& state = context->getRenderState2D();
  const float left = m_gameLua->topLeftX(), top = m_gameLua->topLeftY();
  const float worldScale = m_gameLua->worldScale();
  const game::Anchor anchor(game::Anchor::VPIVOT, game::Anchor::HPIVOT);
  for (const ParticleData& p : m_liveParticles) {
    if (!p.sprite || !drawableScale(p.scale)) continue;
    state.translation[0] = -left / p.scale;
    state.translation[1] = -top / p.scale;
    state.scale[0] = state.scale[1] = worldScale * p.scale;
    state.setAngle(p.angle);
    state.pivot[0] = float(p.sprite->getPivotX());
    state.pivot[1] = float(p.sprite->getPivotY());
    p.sprite->draw(context, p.x / p.scale, p.y / p.scale, anchor);
  }
}
