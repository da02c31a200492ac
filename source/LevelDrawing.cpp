// The level drawing: the physics objects' sprites, the objects shown as masked images, both
// trajectories and the sprite particles, in fixed passes under the view. From bottom to top: static
// low sprites, masked images, dynamic low objects, trajectories, low birds and the objects drawn
// with them, high objects, particles.

#include <LevelDrawing.h>

#include <LevelView.h>
#include <LevelWorld.h>
#include <MaskedImage.h>
#include <Particles.h>
#include <Trajectories.h>
#include <WorldSettings.h>

#include <game/Anchor.h>
#include <game/Resources.h>
#include <game/Sprite.h>
#include <gr/Context.h>
#include <gr/RenderState2D.h>
#include <lang/Integer.h>

namespace {

const game::Anchor PIVOT(game::Anchor::VPIVOT, game::Anchor::HPIVOT);

using Record = WorldObject;

// A z order that is not a number counts as 0 (low), as the engine truncates script numbers.
bool isLow(const Record& record) {
  return lang::Integer::saturate(record.zOrder()) <= WorldSettings::HIGHEST_LOW_LAYER;
}

// Static: a body of mass 0. Records without a sprite are never drawn.
bool drawable(const Record* record) {
  return record && record->sprite;
}

bool isStatic(const Record& record) {
  return record.mass() == 0.0f;
}

void setPose(gr::RenderState2D& state, const Record& record) {
  state.setAngle(record.angle());
  state.pivot[0] = float(record.sprite->getPivotX());
  state.pivot[1] = float(record.sprite->getPivotY());
}

// The sprite turned by the object's angle about its pivot, which lands on the object's position.
void drawObject(gr::Context* context, const Record& record) {
  setPose(context->getRenderState2D(), record);
  record.sprite->draw(context, WorldSettings::LEVEL_UNITS_PER_METRE * record.x(),
                      WorldSettings::LEVEL_UNITS_PER_METRE * record.y(), PIVOT);
}

void setView(gr::RenderState2D& state, float left, float top, float scale) {
  state.translation[0] = -left;
  state.translation[1] = -top;
  state.scale[0] = scale;
  state.scale[1] = scale;
}

}  // namespace

LevelDrawing::LevelDrawing(gr::Context* context, game::Resources& resources, const LevelWorld& world,
                           MaskedImage& maskedImage, const Trajectories& trajectories,
                           const Particles& particles)
    : m_context(context),
      m_resources(resources),
      m_world(world),
      m_maskedImage(maskedImage),
      m_trajectories(trajectories),
      m_particles(particles) {}

void LevelDrawing::draw(const LevelView& view) {
  gr::RenderState2D& state = m_context->getRenderState2D();
  setView(state, view.left, view.top, view.scale);

  // Pass 1: static low objects; those with a texture are queued as masked quads, drawn above.
  for (const auto& entry : m_world.objects()) {
    const Record* record = entry.value;
    if (!drawable(record) || !isStatic(*record) || !isLow(*record)) continue;
    if (record->texture) {
      setPose(state, *record);
      m_maskedImage.add(WorldSettings::LEVEL_UNITS_PER_METRE * record->x(),
                        WorldSettings::LEVEL_UNITS_PER_METRE * record->y(), record->texture,
                        record->sprite.get());
    } else {
      drawObject(m_context, *record);
    }
  }
  m_maskedImage.render();

  // Pass 2: dynamic low objects that are neither birds nor drawn with them.
  for (const auto& entry : m_world.objects()) {
    const Record* record = entry.value;
    if (!drawable(record) || record->isBird() || isStatic(*record) || record->drawWithBirds ||
        !isLow(*record))
      continue;
    drawObject(m_context, *record);
  }

  // Trajectories, unturned (the pivot stays the last object's).
  state.setAngle(0.0f);
  m_trajectories.draw(m_resources);

  // Pass 3: low birds and the objects drawn with them, whatever their mass.
  for (const auto& entry : m_world.objects()) {
    const Record* record = entry.value;
    if (!drawable(record) || !(record->isBird() || record->drawWithBirds) || !isLow(*record)) continue;
    drawObject(m_context, *record);
  }

  // Pass 4: high objects. One that ignores the immovable objects is drawn at twice the size, its
  // pivot on the same screen point.
  for (const auto& entry : m_world.objects()) {
    const Record* record = entry.value;
    if (!drawable(record) || isLow(*record)) continue;
    if (!record->ignoresImmovable()) {
      drawObject(m_context, *record);
      continue;
    }
    setPose(state, *record);
    setView(state, view.left * 0.5f, view.top * 0.5f, 2.0f * view.scale);
    record->sprite->draw(m_context, 0.5f * WorldSettings::LEVEL_UNITS_PER_METRE * record->x(),
                         0.5f * WorldSettings::LEVEL_UNITS_PER_METRE * record->y(), PIVOT);
    setView(state, view.left, view.top, view.scale);
  }

  drawParticles(view);
}

void LevelDrawing::drawParticles(const LevelView& view) {
  m_particles.draw(m_context, view.left, view.top, view.scale);
}
