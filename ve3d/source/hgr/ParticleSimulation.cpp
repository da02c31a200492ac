#include <hgr/ParticleSystem.h>
#include <hgr/ParticleSystemDescription.h>
#include <math/RandomUtil.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace hgr {

using math::float3;

namespace {

using Particle = ParticleSystem::Particle;
using Description = ParticleSystem::Description;

const float NEVER = std::numeric_limits<float>::infinity();

// Stop times and lifetimes that are not above 0 set no limit.
bool reached(float time, float limit) {
  return limit > 0.0f && time >= limit;
}

// When the next one after due is due at a rate per second sampled from the domain; never for a rate
// that is not above 0.
float nextDue(float due, const math::Domain& rate) {
  const float perSecond = rate.getRandomFloat();
  return perSecond > 0.0f ? due + 1.0f / perSecond : NEVER;
}

// The change per second that goes from start to end in lifeTime; none for an unlimited life.
float changeOver(float start, float end, float lifeTime) {
  return lifeTime > 0.0f ? (end - start) / lifeTime : 0.0f;
}

float3 changeOver(const float3& start, const float3& end, float lifeTime) {
  return lifeTime > 0.0f ? (end - start) / lifeTime : float3();
}

// A grey from the one-number domains, the sampled point from the others.
float3 sampleColor(const math::Domain& domain) {
  if (domain.type() != math::Domain::CONSTANT && domain.type() != math::Domain::RANGE)
    return domain.getRandomFloat3();
  const float grey = domain.getRandomFloat();
  return float3(grey, grey, grey);
}

// An index from 0 to count - 1.
int randomIndex(int count) {
  return std::min(static_cast<int>(math::RandomUtil::random() * static_cast<float>(count)), count - 1);
}

}  // namespace

// One update's step of the emissions, with what stays the same across their particles.
class ParticleSystem::Simulation {
 public:
  Simulation(const ParticleSystem& system, float dt)
      : m_system(system),
        m_description(*system.m_description),
        m_dt(dt),
        m_acceleration(float3(0.0f, m_description.gravity, 0.0f) + m_description.wind) {}

  // Advances the emission by the step; false once it has ended.
  bool advance(Emission& emission) const {
    emission.age += m_dt;
    if (reached(emission.age, emission.lifeTime)) return false;
    advanceParticles(emission.particles);
    giveDueBirths(emission);
    return !emission.particles.isEmpty() || canGiveBirth(emission);
  }

  static bool canGiveBirth(const Emission& emission) {
    return emission.nextBirth != NEVER && !reached(emission.nextBirth, emission.stopTime);
  }

 private:
  const ParticleSystem& m_system;
  const Description& m_description;
  float m_dt;
  float3 m_acceleration;  // gravity along world y, and the wind

  // The living keep their order, oldest first.
  void advanceParticles(lang::Array<Particle>& particles) const {
    Particle* kept = particles.begin();
    for (Particle& particle : particles) {
      if (!step(particle, m_dt)) continue;
      if (kept != &particle) *kept = particle;
      ++kept;
    }
    particles.resize(static_cast<int>(kept - particles.begin()));
  }

  // Moves the particle on by dt seconds; false when it dies.
  bool step(Particle& particle, float dt) const {
    const float previousAge = particle.age;
    particle.age += dt;
    if (reached(particle.age, particle.lifeTime)) return false;
    particle.velocity += m_acceleration * dt;
    particle.position += particle.velocity * dt;
    particle.size += particle.sizeSpeed * dt;
    particle.color += particle.colorSpeed * dt;
    particle.alpha += particle.alphaSpeed * dt;
    particle.rotation += particle.rotationSpeed * dt;
    particle.rotationSpeed += particle.rotationAcceleration * dt;
    particle.frame = animatedFrame(particle, previousAge);
    return true;
  }

  // LOOP runs through the frames at the frame rate, LIFE once over the lifetime, RANDOM shows a new
  // random frame at each tick of the frame rate.
  int animatedFrame(const Particle& particle, float previousAge) const {
    const int frames = m_description.textureFrames;
    const float rate = m_description.textureFrameRate;
    switch (m_description.textureAnimation) {
      case ANIMATION_LOOP: {
        const float frame = std::fmod(particle.age * rate, static_cast<float>(frames));
        // An age too great to count ticks in gives no number at all.
        return frame >= 0.0f ? static_cast<int>(frame) : 0;
      }
      case ANIMATION_LIFE:
        if (!(particle.lifeTime > 0.0f)) return 0;
        return std::min(static_cast<int>(particle.age / particle.lifeTime * static_cast<float>(frames)),
                        frames - 1);
      default:
        return std::floor(particle.age * rate) != std::floor(previousAge * rate) ? randomIndex(frames)
                                                                                 : particle.frame;
    }
  }

  bool isBirthDue(const Emission& emission) const {
    return emission.nextBirth <= emission.age && canGiveBirth(emission);
  }

  // Each particle due since the last step is born at its due time and moved on from there. At most
  // emissionMaxParticles are born in one step, so that no rate can stall it.
  void giveDueBirths(Emission& emission) const {
    lang::Array<Particle>& particles = emission.particles;
    int replacedOldest = 0;
    Particle newborn;
    for (int births = 0; births < m_description.emissionMaxParticles && isBirthDue(emission); ++births) {
      const float late = emission.age - emission.nextBirth;
      emission.nextBirth = nextDue(emission.nextBirth, m_description.emissionRate);
      if (!bear(emission, late, newborn)) continue;
      if (Particle* slot = birthSlot(particles, replacedOldest)) *slot = newborn;
    }
    // The newborns that took the oldest ones' places move behind the others.
    std::rotate(particles.begin(), particles.begin() + replacedOldest, particles.end());
  }

  // Where a newborn goes: a new place while the emission has room, else the place the kill type
  // frees (the oldest ones in turn, for OLDEST); null when it refuses the newborn.
  Particle* birthSlot(lang::Array<Particle>& particles, int& replacedOldest) const {
    if (particles.size() < m_description.emissionMaxParticles) {
      particles.resize(particles.size() + 1);
      return &particles[particles.size() - 1];
    }
    switch (m_description.emissionLimitKill) {
      case KILL_OLDEST:
        return &particles[replacedOldest++];
      case KILL_RANDOM:
        return &particles[randomIndex(particles.size())];
      default:
        return nullptr;
    }
  }

  // Draws a particle's start from the description, at the emission's place as the node's transform
  // puts it, and moves it on by late seconds; false when it did not live that long.
  bool bear(const Emission& emission, float late, Particle& particle) const {
    const Description& d = m_description;
    const math::float3x4& place = m_system.transform();
    particle.age = 0.0f;
    particle.lifeTime = d.particleLifeTime.getRandomFloat();
    place.transform(emission.position + d.particleStartPosition.getRandomFloat3(), &particle.position);
    particle.velocity = place.rotate(d.particleStartVelocity.getRandomFloat3());
    particle.size = d.particleStartSize.getRandomFloat();
    particle.sizeSpeed = changeOver(particle.size, d.particleEndSize.getRandomFloat(), particle.lifeTime);
    particle.alpha = d.particleStartAlpha.getRandomFloat();
    particle.alphaSpeed = changeOver(particle.alpha, d.particleEndAlpha.getRandomFloat(), particle.lifeTime);
    particle.color = sampleColor(d.particleStartColor);
    particle.colorSpeed = changeOver(particle.color, sampleColor(d.particleEndColor), particle.lifeTime);
    particle.elasticity = d.particleSpriteElasticity.getRandomFloat();
    particle.rotation = d.particleSpriteRotation.getRandomFloat();
    particle.rotationSpeed = d.particleSpriteStartRotationSpeed.getRandomFloat();
    particle.rotationAcceleration = changeOver(
        particle.rotationSpeed, d.particleSpriteEndRotationSpeed.getRandomFloat(), particle.lifeTime);
    particle.frame = d.textureAnimation == ANIMATION_RANDOM ? randomIndex(d.textureFrames) : 0;
    particle.basis = m_system.m_userBasis;
    return step(particle, late);
  }
};

void ParticleSystem::Emission::swap(Emission& other) {
  std::swap(age, other.age);
  std::swap(stopTime, other.stopTime);
  std::swap(lifeTime, other.lifeTime);
  std::swap(nextBirth, other.nextBirth);
  std::swap(position, other.position);
  particles.swap(other.particles);
}

void ParticleSystem::update(float dt) {
  if (!(dt > 0.0f) || !std::isfinite(dt) || !isUpdateDue()) return;
  if (m_renderMark >= 0.0f) m_renderMark += dt;
  const float previousTime = m_time;
  m_time += dt;
  if (reached(m_time, m_lifeTime)) {
    m_emissions.resize(0);
    return;
  }
  beginDueEmissions(previousTime);
  const Simulation simulation(*this, dt);
  int kept = 0;
  for (int i = 0; i < m_emissions.size(); ++i) {
    if (!simulation.advance(m_emissions[i])) continue;
    if (i != kept) m_emissions[kept].swap(m_emissions[i]);
    ++kept;
  }
  m_emissions.resize(kept);
}

bool ParticleSystem::finished() const {
  if (reached(m_time, m_lifeTime)) return true;
  const bool emissionsToCome = m_nextEmission != NEVER && !reached(m_nextEmission, m_stopTime);
  return m_emissions.isEmpty() && !emissionsToCome;
}

// The render mark tells whether the owner draws the system: render() sets it to 0 and updates make it
// positive. A system with nothing to draw yet cannot be drawn, so it never waits.
bool ParticleSystem::isUpdateDue() const {
  return m_description->particleUpdateAlways || m_emissions.isEmpty() || m_renderMark == 0.0f;
}

// An emission due in this update begins with its age below 0 by the time it was due after the previous
// update, so that this update's step brings it to its true age.
void ParticleSystem::beginDueEmissions(float previousTime) {
  const Description& d = *m_description;
  for (int begun = 0;
       begun < d.systemMaxEmissions && m_nextEmission <= m_time && !reached(m_nextEmission, m_stopTime);
       ++begun) {
    const float due = m_nextEmission;
    m_nextEmission = nextDue(due, d.systemRate);
    if (!makeRoomForEmission()) continue;
    m_emissions.resize(m_emissions.size() + 1);
    Emission& emission = m_emissions[m_emissions.size() - 1];
    emission.age = previousTime - due;
    emission.stopTime = d.emissionStopTime.getRandomFloat();
    emission.lifeTime = d.emissionLifeTime.getRandomFloat();
    emission.nextBirth = 0.0f;
    emission.position = d.emissionPosition.getRandomFloat3();
  }
}

bool ParticleSystem::makeRoomForEmission() {
  if (m_emissions.size() < m_description->systemMaxEmissions) return true;
  switch (m_description->systemLimitKill) {
    case KILL_OLDEST:
      removeEmission(0);
      return true;
    case KILL_RANDOM:
      removeEmission(randomIndex(m_emissions.size()));
      return true;
    default:
      return false;
  }
}

// The later emissions move down in order; the removed one's storage ends up behind the last.
void ParticleSystem::removeEmission(int index) {
  for (int i = index + 1; i < m_emissions.size(); ++i) m_emissions[i - 1].swap(m_emissions[i]);
  m_emissions.resize(m_emissions.size() - 1);
}

}  // namespace hgr
