#include <Particles.h>
#include <WorldSettings.h>

#include <game/Anchor.h>
#include <game/Resources.h>
#include <game/Sprite.h>
#include <game/SpriteSheet.h>
#include <gr/Context.h>
#include <gr/RenderState2D.h>
#include <lang/Integer.h>
#include <lang/Math.h>
#include <lang/OutOfMemoryException.h>
#include <math/RandomUtil.h>

#include <cmath>
#include <utility>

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

Particles::Particles(game::Resources* resources, DefinitionSource definitions)
    : m_resources(resources),
      m_definitions(std::move(definitions)),
      m_softLimitRatio(WorldSettings::DEFAULT_SOFT_LIMIT_RATIO),
      m_softLimit(WorldSettings::DEFAULT_SOFT_LIMIT),
      m_hardLimit(WorldSettings::DEFAULT_HARD_LIMIT) {}

void Particles::setSoftLimit(float count, float ratio) {
  m_softLimit = lang::Integer::saturate(count);
  m_softLimitRatio = ratio;
}

void Particles::setHardLimit(float count) {
  m_hardLimit = lang::Integer::saturate(count);
}

void Particles::clearAll() {
  m_liveParticles.clear();
  m_looks.clear();
  m_freeLooks.clear();
  m_lookOfKey.clear();
}

void Particles::addParticles(const lang::String& name, float count, float x, float y, float width,
                             float height, float angle, bool force) {
  if (!force) {
    const float live = float(m_liveParticles.size());
    if (count + live > float(m_softLimit)) count *= m_softLimitRatio;
    if (count + live > float(m_hardLimit)) count = float(m_hardLimit) - live;
    if (!(count > 0)) return;  // NaN too
  }
  const ParticleSystemData& system = definition(name);
  if (!(count > 0)) return;
  // A definition without sprites has nothing to show: its bursts emit nothing.
  if (system.sprites.isEmpty()) return;
  for (int i = 0; float(i) < count; ++i) {
    if (int(m_liveParticles.size()) >= WorldSettings::MAX_LIVE_PARTICLES) lang::throw_OutOfMemoryException();
    emit(system, x, y, width, height, angle);
  }
}

// Read once per run: later bursts of the name are a hash lookup, whatever the source gives then.
// A read that fails leaves no definition behind.
const Particles::ParticleSystemData& Particles::definition(const lang::String& name) {
  if (const ParticleSystemData* known = m_systems.get(name)) return *known;
  m_systemStore.push_back(m_definitions(name));
  const ParticleSystemData* system = &m_systemStore.back();
  m_systems[name] = system;
  return *system;
}

// The random numbers are drawn in a fixed order: birth position (two, when randomized), the two
// velocity components, the rotation, the angular velocity, the two scales, then the sprite (one,
// unless animated).
void Particles::emit(const ParticleSystemData& system, float x, float y, float width, float height,
                     float angle) {
  ParticleData p;
  p.x = x;
  p.y = y;
  if (system.randomizeBirthPosition) {
    const float dx = (math::RandomUtil::random() - 0.5f) * width;
    const float dy = (math::RandomUtil::random() - 0.5f) * height;
    const float cosine = std::cos(angle), sine = std::sin(angle);
    p.x = x + dx * cosine - dy * sine;
    p.y = y + dx * sine + dy * cosine;
  }
  p.vx = randomIn(system.minVel, system.maxVel);
  p.vy = randomIn(system.minVel, system.maxVel);
  p.angle = randomIn(system.angleMinEmitter, system.angleMaxEmitter) * lang::Math::PI / 180.0f;
  p.angleVel = randomIn(system.minAngleVel, system.maxAngleVel);
  p.scaleBegin = randomIn(system.minScaleBegin, system.maxScaleBegin);
  p.scaleEnd = randomIn(system.minScaleEnd, system.maxScaleEnd);
  p.scale = p.scaleBegin;
  p.age = 0;
  const int sprites = system.sprites.size();
  int index = 0;
  if (!system.animateOverLifeTime) {
    // The draw is below 1, but its product may round up to the count: kept to the last index.
    index = lang::Integer::saturate(std::floor(math::RandomUtil::random() * float(sprites)));
    if (index > sprites - 1) index = sprites - 1;
    if (index < 0) index = 0;
  }
  p.look = takeLook(system, index);
  m_liveParticles.push_back(p);
}

size_t Particles::LookKeyHash::operator()(const LookKey& key) const {
  const std::hash<const void*> address;
  return address(key.system) ^ (address(key.sprite) << 1) ^ (size_t(key.spriteIndex) << 3);
}

// One more user of the look of the system's sprite at spriteIndex as the registry has it now, made
// when none shows it yet.
int Particles::takeLook(const ParticleSystemData& system, int spriteIndex) {
  const game::SpriteSheet* sheet = m_resources->getSpriteSheet(system.sheet);
  game::Sprite* sprite = sheet ? sheet->getSprite(system.sprites[spriteIndex]) : nullptr;
  auto [known, added] = m_lookOfKey.try_emplace(LookKey{&system, spriteIndex, sprite}, -1);
  if (added) {
    if (m_freeLooks.empty()) {
      known->second = int(m_looks.size());
      m_looks.emplace_back();
    } else {
      known->second = m_freeLooks.back();
      m_freeLooks.pop_back();
    }
    Look& look = m_looks[known->second];
    look.system = &system;
    look.spriteIndex = spriteIndex;
    look.sprite = sprite;
  }
  ++m_looks[known->second].users;
  return known->second;
}

// Frees the looks no particle shows any more; their sprites, and the sheets, may go with them.
void Particles::dropUnusedLooks() {
  for (int i = 0; i < int(m_looks.size()); ++i) {
    Look& look = m_looks[i];
    if (look.users != 0 || !look.system) continue;
    m_lookOfKey.erase(LookKey{look.system, look.spriteIndex, look.sprite.get()});
    look = Look();
    m_freeLooks.push_back(i);
  }
}

// One pass over the list: each particle that stays is advanced in a local copy and written once,
// over the gaps that the dropped ones left, so a frame costs O(n) however many expire, and the
// order is kept. (Advancing it in place and then copying it down would read the record back just
// after writing it field by field, which the processor cannot forward from its stores.)
void Particles::update(float dt) {
  ParticleData* particles = m_liveParticles.data();
  const int count = int(m_liveParticles.size());
  int kept = 0;
  bool looksEmptied = false;
  for (int i = 0; i < count; ++i) {
    ParticleData p = particles[i];
    p.age += dt;
    Look& look = m_looks[p.look];
    const ParticleSystemData& system = *look.system;
    // The y test uses the position reached in the previous frame.
    if (p.age > system.lifeTime || p.y > 0) {
      if (--look.users == 0) looksEmptied = true;
      continue;
    }
    p.vx += system.gravityX * dt;
    p.vy += system.gravityY * dt;
    p.x += p.vx * dt;
    p.y += p.vy * dt;
    p.angle += p.angleVel * dt;
    const float t = p.age / system.lifeTime;
    p.scale = p.scaleBegin + t * (p.scaleEnd - p.scaleBegin);
    if (system.animateOverLifeTime) {
      // Each sprite shows for an equal share of the lifetime, its end included; NaN shows the first.
      const int sprites = system.sprites.size();
      int frame = lang::Integer::saturate(std::ceil(t * float(sprites)));
      if (frame < 1) frame = 1;
      if (frame > sprites) frame = sprites;
      if (frame != look.spriteIndex + 1) {
        // Taking the new look may move the looks: the old one is let go of by its place.
        const int shown = p.look;
        p.look = takeLook(system, frame - 1);
        if (--m_looks[shown].users == 0) looksEmptied = true;
      }
    }
    particles[kept++] = p;
  }
  m_liveParticles.resize(kept);
  if (looksEmptied) dropUnusedLooks();
}

void Particles::draw(gr::Context* context, float left, float top, float worldScale) const {
  gr::RenderState2D& state = context->getRenderState2D();
  const game::Anchor anchor(game::Anchor::VPIVOT, game::Anchor::HPIVOT);
  for (const ParticleData& p : m_liveParticles) {
    game::Sprite* sprite = spriteOf(p);
    if (!sprite || !drawableScale(p.scale)) continue;
    state.translation[0] = -left / p.scale;
    state.translation[1] = -top / p.scale;
    state.scale[0] = state.scale[1] = worldScale * p.scale;
    state.setAngle(p.angle);
    state.pivot[0] = float(sprite->getPivotX());
    state.pivot[1] = float(sprite->getPivotY());
    sprite->draw(context, p.x / p.scale, p.y / p.scale, anchor);
  }
}
