/*
 * Keeps the points and puffs of two trajectories, the current and the previous one, in two halves
 * of the same lists. Adding writes to the current half, and starting a new trajectory switches
 * halves. Drawing covers both.
 */
#include <Trajectories.h>

#include <game/Anchor.h>
#include <game/Resources.h>
#include <lang/Integer.h>
#include <lang/String.h>

namespace {

const int KINDS_PER_TRAJECTORY = Trajectories::LISTS / 2;

}  // namespace

// The previous trajectory's lists become current and start empty; their storage is reused.
void Trajectories::startNew() {
  m_current = m_current == 0 ? KINDS_PER_TRAJECTORY : 0;
  for (int list = m_current; list < m_current + KINDS_PER_TRAJECTORY; ++list) {
    m_points[list].clear();
    m_puffs[list].clear();
  }
}

void Trajectories::addPoint(float kind, float x, float y) {
  add(m_points, kind, x, y);
}

void Trajectories::addPuff(float kind, float x, float y) {
  add(m_puffs, kind, x, y);
}

void Trajectories::add(lang::Array<math::float2>* lists, float kind, float x, float y) {
  const int k = lang::Integer::saturate(kind);
  // Kinds count from 1, so with the second half current kind 1 goes to list KINDS_PER_TRAJECTORY.
  // Any other kind is dropped, as its index would fall outside the current half.
  if (k < 1 || k > KINDS_PER_TRAJECTORY) return;
  lists[m_current + k - 1].add(math::float2(x, y));
}

void Trajectories::clear() {
  for (lang::Array<math::float2>& points : m_points) points.clear();
  for (lang::Array<math::float2>& puffs : m_puffs) puffs.clear();
}

void Trajectories::draw(game::Resources& resources) const {
  static const lang::String TRAIL[] = {"TRAIL_WHITE_1", "TRAIL_WHITE_2", "TRAIL_WHITE_3"};
  static const lang::String PUFF("BIRD_SPECIAL");
  const game::Anchor pivot(game::Anchor::VPIVOT, game::Anchor::HPIVOT);
  for (int list = 0; list < LISTS; ++list) {
    const lang::Array<math::float2>& points = m_points[list];
    // The three images take turns by position: points 0, 1, 2, 3 get images 1, 2, 3, 1.
    for (int j = 0; j < points.size(); ++j)
      resources.drawSprite(TRAIL[j % 3], points[j].x, points[j].y, pivot);
    for (const math::float2& puff : m_puffs[list]) resources.drawSprite(PUFF, puff.x, puff.y, pivot);
  }
}
