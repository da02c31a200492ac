#ifndef TRAJECTORIESBINDING_H
#define TRAJECTORIESBINDING_H

#include <ScriptFunctions.h>

class Trajectories;

// The shots' trajectories as the scripts record them: a new current one, and points and puffs added
// to its three lists, chosen by kind 1 to 3 (see Trajectories).
class TrajectoriesBinding {
 public:
  // trajectories must outlive the object.
  explicit TrajectoriesBinding(Trajectories& trajectories);

  // Its script functions, in the table's order.
  ScriptFunctionList scriptFunctions();

 private:
  Trajectories& m_trajectories;

  void startNewTrajectory();
  void addToTrajectory(float kind, float x, float y);
  void addPuffToTrajectory(float kind, float x, float y);
};

#endif
