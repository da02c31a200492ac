#include <GameLua.h>

#include "ScriptTableReads.h"

#include <game/Resources.h>
#include <game/Sprite.h>
#include <gr/Context.h>
#include <gr/RenderState2D.h>
#include <lang/Debug.h>
#include <lang/Integer.h>

#include <cmath>

namespace {

// Every layer image and theme sprite stands on its pivot.
const game::Anchor PIVOT(game::Anchor::VPIVOT, game::Anchor::HPIVOT);

// Conversion toward zero; out-of-range numbers saturate and NaN gives 0.
float truncated(float value) {
  return float(lang::Integer::saturate(value));
}

// A component that is missing or not a number reads as 0.
void readColor(const lua::LuaTable& color, float components[3]) {
  components[0] = color.getNumber("r");
  components[1] = color.getNumber("g");
  components[2] = color.getNumber("b");
}

void setTranslationAndScale(gr::RenderState2D& state, float tx, float ty, float sx, float sy) {
  state.translation[0] = tx;
  state.translation[1] = ty;
  state.scale[0] = sx;
  state.scale[1] = sy;
}

}  // namespace

// A theme that is not there, or a part of it that is not a table, is refused by the table read; what
// was set before the refused part stays set.
void GameLua::setTheme(const lang::String& name) {
  if (!isTable("blockTable")) loadLuaFile(getString("scriptPath") + "/blocks.lua", "blockTable");
  const lua::LuaTable theme = getTable("blockTable").getTable("themes").getTable(name);
  readColor(theme.getTable("color"), m_themeColor);
  readColor(theme.getTable("groundColor"), m_groundColor);
  m_foregroundLayers.clear();
  m_backgroundLayers.clear();
  readThemeLayers(theme.getTable("bgLayers"), true);
  readThemeLayers(theme.getTable("fgLayers"), false);
}

// Entries are read by position up to the first one that is not a table; a value of the wrong kind
// keeps its default. Only background layers choose whether they tile and where an untiled one
// stands; only foreground layers need the height and vertical pivot, for the ground fill.
void GameLua::readThemeLayers(const lua::LuaTable& entries, bool background) {
  lang::Array<ThemeLayerData>& layers = background ? m_backgroundLayers : m_foregroundLayers;
  for (int position = 1; entries.isTable(position); ++position) {
    const lua::LuaTable entry = entries.getTable(position);
    ThemeLayerData layer;
    layer.name = entry.getString(1);
    layer.spriteName = entry.getString(2);
    layer.width = float(m_resources->getSpriteWidth(layer.spriteName));
    layer.pivotX = float(m_resources->getSpritePivotX(layer.spriteName));
    layer.parallax = numberOr(entry, 3, layer.parallax);
    layer.scale = numberOr(entry, 4, layer.scale);
    if (background) {
      layer.tiled = booleanOr(entry, 5, layer.tiled);
      layer.x = numberOr(entry, 6, layer.x);
    } else {
      layer.height = float(m_resources->getSpriteHeight(layer.spriteName));
      layer.pivotY = float(m_resources->getSpritePivotY(layer.spriteName));
    }
    layers.add(layer);
  }
}

// One number space over both lists: the background layers first, then the foreground ones. The
// number is truncated; one that names no layer (NaN included) gives null.
GameLua::ThemeLayerData* GameLua::themeLayer(float number) {
  const int backgroundCount = m_backgroundLayers.size();
  if (!(number > -1.0f && number < float(backgroundCount + m_foregroundLayers.size()))) {
    lang::Debug::printf("No theme layer %g\n", double(number));
    return nullptr;
  }
  const int index = int(number);
  return index < backgroundCount ? &m_backgroundLayers[index] : &m_foregroundLayers[index - backgroundCount];
}

void GameLua::createThemeSprite(const lang::String& name, const lang::String& spriteName, float x, float y,
                                float scaleX, float scaleY, float angle, float layer) {
  ThemeLayerData* target = themeLayer(layer);
  if (!target) return;
  ThemeSpriteData sprite;
  sprite.sprite = m_resources->getSprite(spriteName);
  sprite.x = x;
  sprite.y = y;
  sprite.scaleX = scaleX;
  sprite.scaleY = scaleY;
  sprite.angle = angle;
  sprite.name = name;
  target->sprites.add(sprite);
}

void GameLua::modifyThemeSprite(const lang::String& name, float x, float y, float scaleX, float scaleY,
                                float angle, float layer) {
  ThemeLayerData* target = themeLayer(layer);
  if (!target) return;
  for (ThemeSpriteData& sprite : target->sprites) {
    if (sprite.name != name) continue;
    sprite.x = x;
    sprite.y = y;
    sprite.scaleX = scaleX;
    sprite.scaleY = scaleY;
    sprite.angle = angle;
    return;
  }
}

void GameLua::removeThemeSprite(const lang::String& name, float layer) {
  ThemeLayerData* target = themeLayer(layer);
  if (!target) return;
  for (int i = 0; i < target->sprites.size(); ++i) {
    if (target->sprites[i].name != name) continue;
    target->sprites.remove(i);
    return;
  }
}

// The theme's colour becomes the clear colour of the following frames, packed as setBGColor packs.
void GameLua::drawBackground() {
  setBGColor(m_themeColor[0], m_themeColor[1], m_themeColor[2]);
  gr::RenderState2D& state = m_context->getRenderState2D();
  state.translation[0] = -m_topLeftX;
  state.translation[1] = -m_topLeftY;
  for (const ThemeLayerData& layer : m_backgroundLayers) {
    state.setAngle(0.0f);
    if (layer.tiled)
      drawTiledImage(layer, layer.parallax, true);
    else
      drawUntiledImage(layer);
    drawThemeSprites(layer, layer.parallax);
  }
}

// A background layer is drawn here without parallax, tiled whatever it chose, and its copies stand
// on whole layer units; its theme sprites, and those of a foreground layer, follow the view's
// offset unscaled.
void GameLua::drawLayer(float number) {
  ThemeLayerData* layer = themeLayer(number);
  if (!layer) return;
  if (number < float(m_backgroundLayers.size())) {
    setBGColor(m_themeColor[0], m_themeColor[1], m_themeColor[2]);
    m_context->getRenderState2D().setAngle(0.0f);
    drawTiledImage(*layer, 1.0f, false);
  } else {
    fillGround();
    drawTiledImage(*layer, layer->parallax, true);
  }
  drawThemeSprites(*layer, 1.0f);
}

void GameLua::drawForegroundNative() {
  fillGround();
  for (const ThemeLayerData& layer : m_foregroundLayers) drawTiledImage(layer, layer.parallax, true);
}

// Copies of the layer's sprite stand every width layer units, from left of the screen's left edge
// to past its right edge, their pivots on the level's line y = 0. Their horizontal phase is the
// view's offset times offsetFactor, modulo the copies' scaled width.
void GameLua::drawTiledImage(const ThemeLayerData& layer, float offsetFactor, bool keepStartFraction) {
  const float scale = layer.scale, width = layer.width;
  // Without a positive width and scale the copies would never reach the right edge; copies narrower
  // than a screen pixel (a view scale near 0) show nothing and could flood the batches.
  if (!(width > 0.0f && scale > 0.0f && width * scale * m_worldScale >= 1.0f)) return;
  const float inverseScale = 1.0f / scale;
  const float limit = float(m_context->width()) * inverseScale / m_worldScale + layer.pivotX;
  const float period = width * scale;
  const float phase =
      float(std::fmod((double(layer.scroll) + double(m_topLeftX)) * double(offsetFactor), double(period)));
  const float start = -(period + phase) * inverseScale;
  float x = truncated(start);
  gr::RenderState2D& state = m_context->getRenderState2D();
  setTranslationAndScale(state, keepStartFraction ? start - x : 0.0f, -m_topLeftY * inverseScale,
                         scale * m_worldScale, scale * m_worldScale);
  for (; limit > x; x += width) m_resources->drawSprite(layer.spriteName, x, 0.0f, PIVOT);
}

// One copy of the sprite. A fractional part of the layer's x counts in both the translation and
// the position.
void GameLua::drawUntiledImage(const ThemeLayerData& layer) {
  const float inverseScale = 1.0f / layer.scale;
  gr::RenderState2D& state = m_context->getRenderState2D();
  setTranslationAndScale(state, layer.x - truncated(layer.x), -m_topLeftY * inverseScale,
                         layer.scale * m_worldScale, layer.scale * m_worldScale);
  m_resources->drawSprite(layer.spriteName, layer.x + -m_topLeftX * inverseScale * layer.parallax, 0.0f,
                          PIVOT);
}

// Each sprite's pivot lands on the screen at the view of its physics position times the physics
// scale (the view's horizontal offset times offsetFactor); the image is scaled by the sprite's own
// scale on top of the view's and turned about its pivot.
void GameLua::drawThemeSprites(const ThemeLayerData& layer, float offsetFactor) {
  gr::RenderState2D& state = m_context->getRenderState2D();
  for (const ThemeSpriteData& sprite : layer.sprites) {
    if (!sprite.sprite) continue;
    setTranslationAndScale(state, -m_topLeftX * offsetFactor / sprite.scaleX, -m_topLeftY / sprite.scaleY,
                           sprite.scaleX * m_worldScale, sprite.scaleY * m_worldScale);
    state.pivot[0] = float(sprite.sprite->getPivotX());
    state.pivot[1] = float(sprite.sprite->getPivotY());
    state.setAngle(sprite.angle);
    sprite.sprite->draw(m_context, m_physicsScale * sprite.x / sprite.scaleX,
                        m_physicsScale * sprite.y / sprite.scaleY, PIVOT);
  }
}

// Everything below the bottom edge of the first foreground layer's sprite (below the level's line
// y = 0 without foreground layers), in screen pixels: the render state is reset to its default.
void GameLua::fillGround() {
  float groundLine = 0.0f;
  if (m_foregroundLayers.size() > 0) {
    const ThemeLayerData& first = m_foregroundLayers[0];
    groundLine = truncated(first.height - first.pivotY) * first.scale;
  }
  const float top = truncated((groundLine - m_topLeftY) * m_worldScale);
  const float toUnit = 1.0f / 255.0f;
  drawRect(m_groundColor[0] * toUnit, m_groundColor[1] * toUnit, m_groundColor[2] * toUnit, 1.0f, 0.0f, top,
           float(m_context->width()), float(m_context->height() + 1), false);
}
