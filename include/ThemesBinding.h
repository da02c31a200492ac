#ifndef THEMESBINDING_H
#define THEMESBINDING_H

#include <Theme.h>

#include <lang/String.h>

#include <functional>

class FilesBinding;

namespace lua {
class LuaObject;
class LuaTable;
}  // namespace lua

// The theme's script functions: setTheme reads the scripts' blockTable.themes[name] into the level's
// Theme, the others pass their arguments on with the view they are drawn through.
class ThemesBinding {
 public:
  // The view the level is drawn through.
  using ViewSource = std::function<Theme::View()>;
  // Sets the colour the following frames are cleared to, from components 0 to 255.
  using ClearColor = std::function<void(float r, float g, float b)>;

  // scripts is the scripts' table; it, theme and files must outlive the object.
  ThemesBinding(lua::LuaObject& scripts, Theme& theme, FilesBinding& files, ViewSource view,
                ClearColor clearColor);

  // Script functions.
  void setTheme(const lang::String& name);
  void createThemeSprite(const lang::String& name, const lang::String& spriteName, float x, float y,
                         float scaleX, float scaleY, float angle, float layer);
  void modifyThemeSprite(const lang::String& name, float x, float y, float scaleX, float scaleY, float angle,
                         float layer);
  void removeThemeSprite(const lang::String& name, float layer);
  // The theme's clear colour for the next frame, then every background layer with its sprites.
  void drawBackground();
  // One layer with its sprites; a foreground layer after the ground fill.
  void drawLayer(float layer);
  // The ground fill, then every foreground layer without its sprites.
  void drawForegroundNative();

 private:
  lua::LuaObject& m_scripts;
  Theme& m_theme;
  FilesBinding& m_filesBinding;
  ViewSource m_view;
  ClearColor m_clearColor;

  void readThemeLayers(const lua::LuaTable& entries, bool background);
  void useThemeColor();
};

#endif
