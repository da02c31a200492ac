#ifndef DRAWINGBINDING_H
#define DRAWINGBINDING_H

#include <ScriptFunctions.h>

#include <lang/String.h>

class GameHost;
class LevelDrawing;
class LevelWorld;
struct LevelView;

namespace game {
class Resources;
}
namespace gr {
class Context;
}
namespace lua {
class LuaState;
}

// The view and the drawing as the scripts see them: the view the level is drawn through (its offset
// and scale, the physics scale of the theme's sprites, the level's limits) and the clear colour;
// lines, rectangles, textured rectangles and the 2D render state, into the frame being built; and
// the level's drawing (LevelDrawing) under the view.
class DrawingBinding {
 public:
  // Everything must outlive the object; the view is the one the theme is drawn through too.
  DrawingBinding(gr::Context* context, game::Resources& resources, GameHost& host, LevelView& view,
                 LevelWorld& world, LevelDrawing& levelDrawing);

  // Its script functions, in the table's order.
  ScriptFunctionList scriptFunctions();

 private:
  gr::Context* m_context;
  game::Resources& m_resources;
  GameHost& m_host;
  LevelView& m_view;
  LevelWorld& m_world;
  LevelDrawing& m_levelDrawing;

  // The clear colour, from components 0 to 255.
  void setBGColor(float r, float g, float b);
  void setPhysicsSimulationScale(float scale);
  void setTopLeft(float x, float y);
  // Sets the application's zooms too.
  void setWorldScale(float scale);
  // Lines and outlines take colour components 0 to 255, filled rectangles 0 to 1; all are drawn
  // under the context's current 2D render state, except that drawRect with keepState false and
  // drawTexturedRect reset it to the default first.
  void drawRect(float r, float g, float b, float a, float x0, float y0, float x1, float y1, bool keepState);
  void drawTexturedRect(const lang::String& spriteName, float x0, float y0, float x1, float y1,
                        bool keepState);
  // setRenderState(tx, ty, sx, sy, angle, px, py): writes the leading parts given, in pairs.
  int setRenderState(lua::LuaState* state);
  void drawGame();
  void drawParticles();
  void drawLine2D(float x0, float y0, float x1, float y1, float width, float r, float g, float b, float a);
  void drawRectLines(float x0, float y0, float x1, float y1, float width, float r, float g, float b, float a);
  void setLevelLimits(float left, float unusedTop, float right, float unusedBottom);
};

#endif
