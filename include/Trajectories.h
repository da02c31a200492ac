#ifndef TRAJECTORIES_H
#define TRAJECTORIES_H

#include <lang/Array.h>
#include <math/float2.h>

namespace game {
class Resources;
}

// The shots' trails: the current trajectory and the previous one, each three lists of points and
// three of puffs, chosen by kind 1 to 3. Starting a new trajectory empties the older one and makes
// it current, so the last shot's trail stays beside the new one.
class Trajectories {
 public:
  static constexpr int LISTS = 6;

  void startNew();
  // A kind outside 1 to 3 would address another trajectory's list, or none: it stores nothing.
  void addPoint(float kind, float x, float y);
  void addPuff(float kind, float x, float y);
  void clear();
  // Every point as a trail sprite (white 1 to 3 in turn), every puff as a puff sprite, on their
  // pivots, lists 0 to 5 in turn, under the render state as it stands.
  void draw(game::Resources& resources) const;

  // Lists 0 to 5 of points and puffs, whichever trajectory is current.
  const lang::Array<math::float2>& points(int list) const { return m_points[list]; }
  const lang::Array<math::float2>& puffs(int list) const { return m_puffs[list]; }

 private:
  lang::Array<math::float2> m_points[LISTS];
  lang::Array<math::float2> m_puffs[LISTS];
  int m_current = 0;

  void add(lang::Array<math::float2>* lists, float kind, float x, float y);
};

#endif
