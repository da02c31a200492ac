// The level drawing: the physics objects' sprites, the objects shown as masked images, both
// trajectories and the sprite particles, in fixed passes under the view of setTopLeft and
// setWorldScale. From bottom to top: static low sprites, masked images, dynamic low objects,
// trajectories, low birds and the objects drawn with them, high objects, particles.

#include <GameLua.h>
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

void GameLua::drawGame() {
  gr::RenderState2D& state = m_context->getRenderState2D();
  setView(state, m_topLeftX, m_topLeftY, m_worldScale);

  // Pass 1: static low objects; those with a texture are queued as masked quads, drawn above.
  for (const auto& entry : world().objects()) {
    const Record* record = entry.value;
    if (!drawable(record) || !isStatic(*record) || !isLow(*record)) continue;
    if (record->texture) {
      setPose(state, *record);
      m_maskedImage->add(WorldSettings::LEVEL_UNITS_PER_METRE * record->x(),
                         WorldSettings::LEVEL_UNITS_PER_METRE * record->y(), record->texture,
                         record->sprite.get());
    } else {
      drawObject(m_context, *record);
    }
  }
  m_maskedImage->render();

  // Pass 2: dynamic low objects that are neither birds nor drawn with them.
  for (const auto& entry : world().objects()) {
    const Record* record = entry.value;
    if (!drawable(record) || record->isBird() || isStatic(*record) || record->drawWithBirds ||
        !isLow(*record))
      continue;
    drawObject(m_context, *record);
  }

  // Trajectories, unturned (the pivot stays the last object's).
  state.setAngle(0.0f);
  m_trajectories.draw(*m_resources);

  // Pass 3: low birds and the objects drawn with them, whatever their mass.
  for (const auto& entry : world().objects()) {
    const Record* record = entry.value;
    if (!drawable(record) || !(record->isBird() || record->drawWithBirds) || !isLow(*record)) continue;
    drawObject(m_context, *record);
  }

  // Pass 4: high objects. One that ignores the immovable objects is drawn at twice the size, its
  // pivot on the same screen point.
  for (const auto& entry : world().objects()) {
    const Record* record = entry.value;
    if (!drawable(record) || isLow(*record)) continue;
    if (!record->ignoresImmovable()) {
      drawObject(m_context, *record);
      continue;
    }
    setPose(state, *record);
    setView(state, m_topLeftX * 0.5f, m_topLeftY * 0.5f, 2.0f * m_worldScale);
    record->sprite->draw(m_context, 0.5f * WorldSettings::LEVEL_UNITS_PER_METRE * record->x(),
                         0.5f * WorldSettings::LEVEL_UNITS_PER_METRE * record->y(), PIVOT);
    setView(state, m_topLeftX, m_topLeftY, m_worldScale);
  }

  drawParticles();
}

void GameLua::drawParticles() {
  m_particles->draw(m_context, m_topLeftX, m_topLeftY, m_worldScale);
}

void GameLua::startNewTrajectory() {
  m_trajectories.startNew();
}

void GameLua::addToTrajectory(float kind, float x, float y) {
  m_trajectories.addPoint(kind, x, y);
}

void GameLua::addPuffToTrajectory(float kind, float x, float y) {
  m_trajectories.addPuff(kind, x, y);
}
