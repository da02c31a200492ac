// The view and the drawing as the scripts see them.

#include <DrawingBinding.h>

#include <GameHost.h>
#include <LevelDrawing.h>
#include <LevelView.h>
#include <LevelWorld.h>

#include "ScreenDrawing.h"

#include <game/Resources.h>
#include <game/Sprite.h>
#include <game/SpriteSheet.h>
#include <gr/Context.h>
#include <gr/Image.h>
#include <gr/RenderState2D.h>
#include <gr/Texture.h>
#include <lang/Integer.h>
#include <lua/LuaState.h>
#include <math/float4.h>

namespace {

// Both values are read before either is written.
void writePair(lua::LuaState* state, int first, float pair[2]) {
  const float x = state->toNumber(first);
  const float y = state->toNumber(first + 1);
  pair[0] = x;
  pair[1] = y;
}

}  // namespace

DrawingBinding::DrawingBinding(gr::Context* context, game::Resources& resources, GameHost& host,
                               LevelView& view, LevelWorld& world, LevelDrawing& levelDrawing)
    : m_context(context),
      m_resources(resources),
      m_host(host),
      m_view(view),
      m_world(world),
      m_levelDrawing(levelDrawing) {}

ScriptFunctionList DrawingBinding::scriptFunctions() {
  return {{"setBGColor", this, &DrawingBinding::setBGColor},
          {"setPhysicsSimulationScale", this, &DrawingBinding::setPhysicsSimulationScale},
          {"setTopLeft", this, &DrawingBinding::setTopLeft},
          {"setWorldScale", this, &DrawingBinding::setWorldScale},
          {"drawRect", this, &DrawingBinding::drawRect},
          {"drawTexturedRect", this, &DrawingBinding::drawTexturedRect},
          {"setRenderState", this, &DrawingBinding::setRenderState},
          {"drawGameNative", this, &DrawingBinding::drawGame},
          {"drawParticlesNative", this, &DrawingBinding::drawParticles},
          {"drawLine2D", this, &DrawingBinding::drawLine2D},
          {"drawRectLines", this, &DrawingBinding::drawRectLines},
          {"setLevelLimits", this, &DrawingBinding::setLevelLimits}};
}

void DrawingBinding::setBGColor(float r, float g, float b) {
  m_view.setClearColor(r, g, b);
}

void DrawingBinding::setPhysicsSimulationScale(float scale) {
  m_view.physicsScale = scale;
}

void DrawingBinding::setTopLeft(float x, float y) {
  m_view.left = x;
  m_view.top = y;
}

void DrawingBinding::setWorldScale(float scale) {
  m_view.scale = scale;
  // The host is given the same scale in the same call, so that its zooms and the view's scale do
  // not drift apart.
  m_host.setZooms(scale);
}

void DrawingBinding::setLevelLimits(float left, float, float right, float) {
  // The scripts pass four limits, but only the first and third count. Saturating holds a value too
  // large for an int, such as 1e10, at the int's own limit, where a plain conversion would be
  // undefined.
  m_world.setLevelLimits(lang::Integer::saturate(left), lang::Integer::saturate(right));
}

void DrawingBinding::drawGame() {
  m_levelDrawing.draw(m_view);
}

void DrawingBinding::drawParticles() {
  m_levelDrawing.drawParticles(m_view);
}

void DrawingBinding::drawLine2D(float x0, float y0, float x1, float y1, float width, float r, float g,
                                float b, float a) {
  m_context->drawLine2D(byteColor(r, g, b, a), truncatedPixel(x0), truncatedPixel(y0), truncatedPixel(x1),
                        truncatedPixel(y1), truncatedPixel(width));
}

// Top, left, bottom, right.
void DrawingBinding::drawRectLines(float x0, float y0, float x1, float y1, float width, float r, float g,
                                   float b, float a) {
  const unsigned int color = byteColor(r, g, b, a);
  // The corners are truncated once and shared by the four lines, so neighbouring sides meet at the
  // same whole pixels.
  const int left = truncatedPixel(x0), top = truncatedPixel(y0), right = truncatedPixel(x1),
            bottom = truncatedPixel(y1);
  const int lineWidth = truncatedPixel(width);
  m_context->drawLine2D(color, left, top, right, top, lineWidth);
  m_context->drawLine2D(color, left, top, left, bottom, lineWidth);
  m_context->drawLine2D(color, left, bottom, right, bottom, lineWidth);
  m_context->drawLine2D(color, right, top, right, bottom, lineWidth);
}

void DrawingBinding::drawRect(float r, float g, float b, float a, float x0, float y0, float x1, float y1,
                              bool keepState) {
  fillScreenRect(m_context, r, g, b, a, x0, y0, x1, y1, keepState);
}

// The whole sheet is laid over the rectangle, shifted by the view offset and the sprite's place in
// its sheet. The render state is reset in every call: the scripts draw these in screen pixels.
void DrawingBinding::drawTexturedRect(const lang::String& spriteName, float x0, float y0, float x1, float y1,
                                      bool) {
  // This comes before the texture is looked up, so a call that draws nothing still wipes what
  // setRenderState set. The last argument, unlike drawRect's keepState, is ignored.
  m_context->getRenderState2D() = gr::RenderState2D();
  const game::Sprite* sprite = m_resources.getSprite(spriteName);
  // Looks up sprite, image and texture in turn, each only if the one before exists; when one of
  // them is missing, nothing is drawn.
  gr::Image* image = sprite ? sprite->getSheet()->getImage() : nullptr;
  const gr::Texture* texture = image ? image->getTexture() : nullptr;
  if (!texture) return;
  // The texture's size in pixels, then the offset: with the view's left at 100 and the sprite 32
  // pixels into its sheet, the third value is 68.
  const math::float4 params(float(texture->width()), float(texture->height()),
                            m_view.left - float(sprite->getPositionInSheetX()),
                            m_view.top - float(sprite->getPositionInSheetY()));
  // The size is the truncated difference, not the difference of the truncated corners: x0 = 10.75
  // and x1 = 20.5 give a left of 10 and a width of 9, though the corners truncate to 10 and 20.
  m_context->texturizeRect2D(image, params, truncatedPixel(x0), truncatedPixel(y0), truncatedPixel(x1 - x0),
                             truncatedPixel(y1 - y0));
}

// Each part is written as soon as its values are read, so a refused later value leaves the earlier
// parts written. An odd count ignores its last value.
int DrawingBinding::setRenderState(lua::LuaState* state) {
  // The argument count decides which parts change: 1 and 2 are the translation, 3 and 4 the scale,
  // 5 the angle, 6 and 7 the pivot. Half a pair is skipped, so with six arguments the sixth does
  // nothing; parts not reached keep their values.
  const int count = state->top();
  // A reference to the context's own state, so the changes last for later draws until something
  // resets them, as drawTexturedRect does.
  gr::RenderState2D& renderState = m_context->getRenderState2D();
  if (count >= 2) writePair(state, 1, renderState.translation);
  if (count >= 4) writePair(state, 3, renderState.scale);
  if (count >= 5) renderState.setAngle(state->toNumber(5));
  if (count >= 7) writePair(state, 6, renderState.pivot);
  return 0;
}
