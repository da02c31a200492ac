#include <Theme.h>

#include "ScreenDrawing.h"

#include <game/Resources.h>
#include <game/Sprite.h>
#include <gr/Context.h>
#include <gr/RenderState2D.h>
#include <lang/Debug.h>

#include <cmath>

namespace {

// Every layer image and layer sprite stands on its pivot.
const game::Anchor PIVOT(game::Anchor::VPIVOT, game::Anchor::HPIVOT);

// Conversion toward zero; out-of-range numbers saturate and NaN gives 0.
float truncated(float value) {
  return float(truncatedPixel(value));
}

void setTranslationAndScale(gr::RenderState2D& state, float tx, float ty, float sx, float sy) {
  state.translation[0] = tx;
  state.translation[1] = ty;
  state.scale[0] = sx;
  state.scale[1] = sy;
}

}  // namespace

Theme::Theme(game::Resources& resources, gr::Context* context) : m_resources(resources), m_context(context) {}

void Theme::clearLayers() {
  m_backgroundLayers.clear();
  m_foregroundLayers.clear();
}

void Theme::addBackgroundLayer(Layer layer) {
  layer.width = float(m_resources.getSpriteWidth(layer.spriteName));
  layer.pivotX = float(m_resources.getSpritePivotX(layer.spriteName));
  m_backgroundLayers.add(layer);
}

void Theme::addForegroundLayer(Layer layer) {
  layer.width = float(m_resources.getSpriteWidth(layer.spriteName));
  layer.pivotX = float(m_resources.getSpritePivotX(layer.spriteName));
  layer.height = float(m_resources.getSpriteHeight(layer.spriteName));
  layer.pivotY = float(m_resources.getSpritePivotY(layer.spriteName));
  m_foregroundLayers.add(layer);
}

bool Theme::isBackgroundLayer(float number) const {
  return number > -1.0f && number < float(m_backgroundLayers.size());
}

// One number space over both lists: the background layers first, then the foreground ones. The
// number is truncated; one that names no layer (NaN included) gives null.
const Theme::Layer* Theme::layer(float number) const {
  const int backgroundCount = m_backgroundLayers.size();
  if (!(number > -1.0f && number < float(backgroundCount + m_foregroundLayers.size()))) {
    lang::Debug::printf("No theme layer %g\n", double(number));
    return nullptr;
  }
  const int index = int(number);
  return index < backgroundCount ? &m_backgroundLayers[index] : &m_foregroundLayers[index - backgroundCount];
}

Theme::Layer* Theme::layer(float number) {
  return const_cast<Layer*>(static_cast<const Theme*>(this)->layer(number));
}

void Theme::createSprite(const lang::String& name, const lang::String& spriteName, float x, float y,
                         float scaleX, float scaleY, float angle, float number) {
  Layer* target = layer(number);
  if (!target) return;
  LayerSprite sprite;
  sprite.sprite = m_resources.getSprite(spriteName);
  sprite.x = x;
  sprite.y = y;
  sprite.scaleX = scaleX;
  sprite.scaleY = scaleY;
  sprite.angle = angle;
  sprite.name = name;
  target->sprites.add(sprite);
}

void Theme::modifySprite(const lang::String& name, float x, float y, float scaleX, float scaleY, float angle,
                         float number) {
  Layer* target = layer(number);
  if (!target) return;
  for (LayerSprite& sprite : target->sprites) {
    if (sprite.name != name) continue;
    sprite.x = x;
    sprite.y = y;
    sprite.scaleX = scaleX;
    sprite.scaleY = scaleY;
    sprite.angle = angle;
    return;
  }
}

void Theme::removeSprite(const lang::String& name, float number) {
  Layer* target = layer(number);
  if (!target) return;
  for (int i = 0; i < target->sprites.size(); ++i) {
    if (target->sprites[i].name != name) continue;
    target->sprites.remove(i);
    return;
  }
}

void Theme::drawBackground(const View& view) const {
  gr::RenderState2D& state = m_context->getRenderState2D();
  state.translation[0] = -view.left;
  state.translation[1] = -view.top;
  for (const Layer& layer : m_backgroundLayers) {
    state.setAngle(0.0f);
    if (layer.tiled)
      drawTiled(layer, view, layer.parallax, true);
    else
      drawUntiled(layer, view);
    drawSprites(layer, view, layer.parallax);
  }
}

// A background layer is drawn here without parallax, tiled whatever it chose, and its copies stand
// on whole layer units; its sprites, and those of a foreground layer, follow the view's offset
// unscaled.
void Theme::drawLayer(float number, const View& view) const {
  const Layer* target = layer(number);
  if (!target) return;
  if (isBackgroundLayer(number)) {
    m_context->getRenderState2D().setAngle(0.0f);
    drawTiled(*target, view, 1.0f, false);
  } else {
    fillGround(view);
    drawTiled(*target, view, target->parallax, true);
  }
  drawSprites(*target, view, 1.0f);
}

void Theme::drawForeground(const View& view) const {
  fillGround(view);
  for (const Layer& layer : m_foregroundLayers) drawTiled(layer, view, layer.parallax, true);
}

// Copies of the layer's sprite stand every width layer units, from left of the screen's left edge
// to past its right edge, their pivots on the level's line y = 0. Their horizontal phase is the
// view's offset times offsetFactor, modulo the copies' scaled width.
void Theme::drawTiled(const Layer& layer, const View& view, float offsetFactor,
                      bool keepStartFraction) const {
  const float scale = layer.scale, width = layer.width;
  // Without a positive width and scale the copies would never reach the right edge; copies narrower
  // than a screen pixel (a view scale near 0) show nothing and could flood the batches.
  if (!(width > 0.0f && scale > 0.0f && width * scale * view.scale >= 1.0f)) return;
  const float inverseScale = 1.0f / scale;
  const float limit = float(m_context->width()) * inverseScale / view.scale + layer.pivotX;
  const float period = width * scale;
  const float phase =
      float(std::fmod((double(layer.scroll) + double(view.left)) * double(offsetFactor), double(period)));
  const float start = -(period + phase) * inverseScale;
  float x = truncated(start);
  gr::RenderState2D& state = m_context->getRenderState2D();
  setTranslationAndScale(state, keepStartFraction ? start - x : 0.0f, -view.top * inverseScale,
                         scale * view.scale, scale * view.scale);
  for (; limit > x; x += width) m_resources.drawSprite(layer.spriteName, x, 0.0f, PIVOT);
}

// One copy of the sprite. A fractional part of the layer's x counts in both the translation and
// the position.
void Theme::drawUntiled(const Layer& layer, const View& view) const {
  const float inverseScale = 1.0f / layer.scale;
  gr::RenderState2D& state = m_context->getRenderState2D();
  setTranslationAndScale(state, layer.x - truncated(layer.x), -view.top * inverseScale,
                         layer.scale * view.scale, layer.scale * view.scale);
  m_resources.drawSprite(layer.spriteName, layer.x + -view.left * inverseScale * layer.parallax, 0.0f, PIVOT);
}

// Each sprite's pivot lands on the screen at the view of its physics position times the physics
// scale (the view's horizontal offset times offsetFactor); the image is scaled by the sprite's own
// scale on top of the view's and turned about its pivot.
void Theme::drawSprites(const Layer& layer, const View& view, float offsetFactor) const {
  gr::RenderState2D& state = m_context->getRenderState2D();
  for (const LayerSprite& sprite : layer.sprites) {
    if (!sprite.sprite) continue;
    setTranslationAndScale(state, -view.left * offsetFactor / sprite.scaleX, -view.top / sprite.scaleY,
                           sprite.scaleX * view.scale, sprite.scaleY * view.scale);
    state.pivot[0] = float(sprite.sprite->getPivotX());
    state.pivot[1] = float(sprite.sprite->getPivotY());
    state.setAngle(sprite.angle);
    sprite.sprite->draw(m_context, view.physicsScale * sprite.x / sprite.scaleX,
                        view.physicsScale * sprite.y / sprite.scaleY, PIVOT);
  }
}

// Everything below the bottom edge of the first foreground layer's sprite (below the level's line
// y = 0 without foreground layers), in screen pixels: the render state is reset to its default.
void Theme::fillGround(const View& view) const {
  float groundLine = 0.0f;
  if (m_foregroundLayers.size() > 0) {
    const Layer& first = m_foregroundLayers[0];
    groundLine = truncated(first.height - first.pivotY) * first.scale;
  }
  const float top = truncated((groundLine - view.top) * view.scale);
  const float toUnit = 1.0f / 255.0f;
  fillScreenRect(m_context, m_groundColor.r * toUnit, m_groundColor.g * toUnit, m_groundColor.b * toUnit,
                 1.0f, 0.0f, top, float(m_context->width()), float(m_context->height() + 1), false);
}
