#ifndef GAME_ANCHOR_H
#define GAME_ANCHOR_H

namespace game {

// Which point of a drawn thing lands on the coordinates of a 2D draw call. Plain value, passed by
// value; each drawable gives the values its own meaning.
class Anchor {
 public:
  enum Vertical { TOP = 0, VCENTER = 1, BOTTOM = 2, BASELINE = 3, VPIVOT = 4 };
  enum Horizontal { LEFT = 0, HCENTER = 1, RIGHT = 2, HPIVOT = 3 };

  int vertical;
  int horizontal;

  Anchor() : vertical(TOP), horizontal(LEFT) {}
  Anchor(int vertical0, int horizontal0) : vertical(vertical0), horizontal(horizontal0) {}

  // Sets the half the token names ("TOP", "VCENTER", "BOTTOM", "BASELINE", "VPIVOT", "LEFT",
  // "HCENTER", "RIGHT", "HPIVOT"; case matters) and keeps the other. A null or empty token changes
  // nothing; any other throws lang::Exception "Invalid anchor: {0}".
  void fromString(const char* token);

  // Half of an integer size, rounded down (arithmetic shift), as every anchor offset is taken.
  static int half(int value) { return value >> 1; }
};

}  // namespace game

#endif
