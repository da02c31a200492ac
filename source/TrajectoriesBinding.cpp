/*
 * Lets scripts record trajectories by passing their calls on to Trajectories.
 */
#include <TrajectoriesBinding.h>

#include <Trajectories.h>

TrajectoriesBinding::TrajectoriesBinding(Trajectories& trajectories) : m_trajectories(trajectories) {}

ScriptFunctionList TrajectoriesBinding::scriptFunctions() {
  // The entries point at this object, so it must outlive their use.
  return {{"startNewTrajectory", this, &TrajectoriesBinding::startNewTrajectory},
          {"addToTrajectory", this, &TrajectoriesBinding::addToTrajectory},
          {"addPuffToTrajectory", this, &TrajectoriesBinding::addPuffToTrajectory}};
}

// The trajectory before this call stays drawn until the next one.
void TrajectoriesBinding::startNewTrajectory() {
  m_trajectories.startNew();
}

void TrajectoriesBinding::addToTrajectory(float kind, float x, float y) {
  m_trajectories.addPoint(kind, x, y);
}

void TrajectoriesBinding::addPuffToTrajectory(float kind, float x, float y) {
  m_trajectories.addPuff(kind, x, y);
}
