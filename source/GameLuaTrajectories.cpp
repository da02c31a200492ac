#include <GameLua.h>

#include <lang/Integer.h>

namespace {

const int KINDS_PER_TRAJECTORY = 3;

}  // namespace

// The previous trajectory's lists become current and start empty; their storage is reused.
void GameLua::startNewTrajectory() {
  m_currentTrajectory = m_currentTrajectory == 0 ? KINDS_PER_TRAJECTORY : 0;
  for (int list = m_currentTrajectory; list < m_currentTrajectory + KINDS_PER_TRAJECTORY; ++list) {
    m_trajectoryPoints[list].clear();
    m_trajectoryPuffs[list].clear();
  }
}

void GameLua::addToTrajectory(float kind, float x, float y) {
  addToCurrentTrajectory(m_trajectoryPoints, kind, x, y);
}

void GameLua::addPuffToTrajectory(float kind, float x, float y) {
  addToCurrentTrajectory(m_trajectoryPuffs, kind, x, y);
}

// A kind outside 1 to 3 would address another trajectory's list, or none: it stores nothing.
void GameLua::addToCurrentTrajectory(lang::Array<math::float2>* lists, float kind, float x, float y) {
  const int k = lang::Integer::saturate(kind);
  if (k < 1 || k > KINDS_PER_TRAJECTORY) return;
  lists[m_currentTrajectory + k - 1].add(math::float2(x, y));
}
