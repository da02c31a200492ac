#ifndef THEMESBINDING_H
#define THEMESBINDING_H

#include <ScriptFunctions.h>
#include <Scripts.h>
#include <Theme.h>

#include <lang/String.h>

class GameFiles;
struct LevelView;

namespace lua {
class LuaTable;
}

// The theme's script functions: setTheme reads the scripts' blockTable.themes[name] into the level's
// Theme, the others pass their arguments on with the view they are drawn through; drawing the
// background makes the theme's colour the clear colour.
class ThemesBinding {
 public:
  // theme, files and view must outlive the object.
  ThemesBinding(const Scripts& scripts, Theme& theme, GameFiles& files, LevelView& view);

  // Its script functions, in the table's order.
  ScriptFunctionList scriptFunctions();

 private:
  Scripts m_scripts;
  Theme& m_theme;
  GameFiles& m_files;
  LevelView& m_view;

  void createThemeSprite(const lang::String& name, const lang::String& spriteName, float x, float y,
                         float scaleX, float scaleY, float angle, float layer);
  void removeThemeSprite(const lang::String& name, float layer);
  void modifyThemeSprite(const lang::String& name, float x, float y, float scaleX, float scaleY, float angle,
                         float layer);
  // The theme's clear colour for the next frame, then every background layer with its sprites.
  void drawBackground();
  // One layer with its sprites; a foreground layer after the ground fill.
  void drawLayer(float layer);
  void setTheme(const lang::String& name);
  // The ground fill, then every foreground layer without its sprites.
  void drawForegroundNative();

  void readThemeLayers(const lua::LuaTable& entries, bool background);
  void useThemeColor();
  Theme::View themeView() const;
};

#endif
