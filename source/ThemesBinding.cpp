// The theme's script functions: setTheme reads the theme table into the level's Theme, the others
// pass their arguments on with the view they are drawn through.

#include <ThemesBinding.h>

#include <GameFiles.h>
#include <LevelView.h>

#include "ScriptTableReads.h"

namespace {

// A component that is missing or not a number reads as 0.
Theme::Color readColor(const lua::LuaTable& color) {
  return {color.getNumber("r"), color.getNumber("g"), color.getNumber("b")};
}

}  // namespace

ThemesBinding::ThemesBinding(const Scripts& scripts, Theme& theme, GameFiles& files, LevelView& view)
    : m_scripts(scripts), m_theme(theme), m_files(files), m_view(view) {}

ScriptFunctionList ThemesBinding::scriptFunctions() {
  return {{"createThemeSprite", this, &ThemesBinding::createThemeSprite},
          {"removeThemeSprite", this, &ThemesBinding::removeThemeSprite},
          {"modifyThemeSprite", this, &ThemesBinding::modifyThemeSprite},
          {"drawBackgroundNative", this, &ThemesBinding::drawBackground},
          {"drawLayer", this, &ThemesBinding::drawLayer},
          {"setTheme", this, &ThemesBinding::setTheme},
          {"drawForegroundNative", this, &ThemesBinding::drawForegroundNative}};
}

// A theme that is not there, or a part of it that is not a table, is refused by the table read; what
// was set before the refused part stays set.
void ThemesBinding::setTheme(const lang::String& name) {
  if (!m_scripts.isTable("blockTable"))
    m_files.loadLuaFile(m_scripts.getString("scriptPath") + "/blocks.lua", "blockTable");
  const lua::LuaTable theme = m_scripts.getTable("blockTable").getTable("themes").getTable(name);
  m_theme.setColor(readColor(theme.getTable("color")));
  m_theme.setGroundColor(readColor(theme.getTable("groundColor")));
  m_theme.clearLayers();
  readThemeLayers(theme.getTable("bgLayers"), true);
  readThemeLayers(theme.getTable("fgLayers"), false);
}

// Entries are read by position up to the first one that is not a table; a value of the wrong kind
// keeps its default. Only background layers choose whether they tile and where an untiled one
// stands.
void ThemesBinding::readThemeLayers(const lua::LuaTable& entries, bool background) {
  for (int position = 1; entries.isTable(position); ++position) {
    const lua::LuaTable entry = entries.getTable(position);
    Theme::Layer layer;
    layer.name = entry.getString(1);
    layer.spriteName = entry.getString(2);
    layer.parallax = numberOr(entry, 3, layer.parallax);
    layer.scale = numberOr(entry, 4, layer.scale);
    if (background) {
      layer.tiled = booleanOr(entry, 5, layer.tiled);
      layer.x = numberOr(entry, 6, layer.x);
      m_theme.addBackgroundLayer(layer);
    } else {
      m_theme.addForegroundLayer(layer);
    }
  }
}

void ThemesBinding::createThemeSprite(const lang::String& name, const lang::String& spriteName, float x,
                                      float y, float scaleX, float scaleY, float angle, float layer) {
  m_theme.createSprite(name, spriteName, x, y, scaleX, scaleY, angle, layer);
}

void ThemesBinding::modifyThemeSprite(const lang::String& name, float x, float y, float scaleX, float scaleY,
                                      float angle, float layer) {
  m_theme.modifySprite(name, x, y, scaleX, scaleY, angle, layer);
}

void ThemesBinding::removeThemeSprite(const lang::String& name, float layer) {
  m_theme.removeSprite(name, layer);
}

// The theme's colour becomes the clear colour of the following frames, as setBGColor sets it.
void ThemesBinding::useThemeColor() {
  const Theme::Color& color = m_theme.color();
  m_view.setClearColor(color.r, color.g, color.b);
}

Theme::View ThemesBinding::themeView() const {
  return {m_view.left, m_view.top, m_view.scale, m_view.physicsScale};
}

void ThemesBinding::drawBackground() {
  useThemeColor();
  m_theme.drawBackground(themeView());
}

void ThemesBinding::drawLayer(float layer) {
  if (m_theme.isBackgroundLayer(layer)) useThemeColor();
  m_theme.drawLayer(layer, themeView());
}

void ThemesBinding::drawForegroundNative() {
  m_theme.drawForeground(themeView());
}
