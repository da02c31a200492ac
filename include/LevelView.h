#ifndef LEVELVIEW_H
#define LEVELVIEW_H

// The view the scripts set for the level's drawing: a level point (X, Y) shows at (scale (X - left),
// scale (Y - top)), and a theme sprite's physics position counts physicsScale level units a unit;
// and the colour the following frames are cleared to, 0x00RRGGBB, -1 until first set. Knows
// nothing of scripts.
struct LevelView {
  float left = 0;
  float top = 0;
  float scale = 1;
  float physicsScale = 1;
  int clearColor = -1;

  // Components 0 to 255, each limited to that range (NaN counts as 255).
  void setClearColor(float r, float g, float b);
};

#endif
