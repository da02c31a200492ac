#ifndef THEME_H
#define THEME_H

#include <game/HeldSprite.h>
#include <lang/Array.h>
#include <lang/String.h>

namespace game {
class Resources;
}
namespace gr {
class Context;
}

// The level's scenery: the layers of the chosen theme, background ones under the level and
// foreground ones over it, each its sprite repeated side by side across the view (an untiled
// background layer draws it once), scrolled horizontally at its own rate and scaled on top of the
// view; the sprites placed on them by name; the ground fill below the first foreground layer; and
// the theme's clear colour. Layer numbers count the background layers, then the foreground ones; a
// number that names no layer is ignored. Knows nothing of scripts: ThemesBinding publishes it.
// Main thread only.
class Theme {
 public:
  // Components 0 to 255.
  struct Color {
    float r = 0, g = 0, b = 0;
  };

  // A sprite placed on a layer, in physics units. It is found again by its name, which need not be
  // unique.
  struct LayerSprite {
    game::HeldSprite sprite;  // empty when the name was not a sheet sprite: not drawn
    float x;
    float y;
    float scaleX;
    float scaleY;
    float angle;
    lang::String name;
  };

  // One layer. The width and horizontal pivot are measured from its sprite when it is added; the
  // height and vertical pivot too for a foreground layer, for the ground fill.
  struct Layer {
    lang::String name;
    lang::String spriteName;
    float height = 0;  // foreground layers only
    float width = 0;
    float pivotX = 0;
    float pivotY = 0;  // foreground layers only
    float parallax = 1;
    float scale = 1;
    float scroll = 0;
    bool tiled = true;  // background layers only
    float x = 4;        // background layers only: where an untiled one stands, in layer units
    lang::Array<LayerSprite> sprites;
  };

  // What the theme is drawn through: a level point (X, Y) shows at (scale (X - left), scale (Y -
  // top)); a layer sprite's physics position counts physicsScale level units a unit.
  struct View {
    float left = 0, top = 0, scale = 1, physicsScale = 1;
  };

  // resources and context must outlive the object. A new theme has no layers and black colours.
  Theme(game::Resources& resources, gr::Context* context);
  Theme(const Theme&) = delete;
  Theme& operator=(const Theme&) = delete;

  // Choosing a theme: its colours, then its layers, added in turn to empty lists.
  void setColor(const Color& color) { m_color = color; }
  void setGroundColor(const Color& color) { m_groundColor = color; }
  // Drops every layer with its sprites.
  void clearLayers();
  void addBackgroundLayer(Layer layer);
  void addForegroundLayer(Layer layer);

  // The sprite of the registry's name goes on the layer, held there whatever the registry does
  // with its sheet later. Modify and remove take the first sprite of that name on the layer.
  void createSprite(const lang::String& name, const lang::String& spriteName, float x, float y, float scaleX,
                    float scaleY, float angle, float layer);
  void modifySprite(const lang::String& name, float x, float y, float scaleX, float scaleY, float angle,
                    float layer);
  void removeSprite(const lang::String& name, float layer);

  // Every background layer with its sprites.
  void drawBackground(const View& view) const;
  // One layer with its sprites; a foreground layer after the ground fill.
  void drawLayer(float layer, const View& view) const;
  // The ground fill, then every foreground layer without its sprites.
  void drawForeground(const View& view) const;

  // Whether the number names a background layer.
  bool isBackgroundLayer(float number) const;
  // The clear colour the level shows behind the background layers.
  const Color& color() const { return m_color; }
  const Color& groundColor() const { return m_groundColor; }
  const lang::Array<Layer>& backgroundLayers() const { return m_backgroundLayers; }
  const lang::Array<Layer>& foregroundLayers() const { return m_foregroundLayers; }

 private:
  game::Resources& m_resources;
  gr::Context* m_context;
  Color m_color;
  Color m_groundColor;
  lang::Array<Layer> m_backgroundLayers;
  lang::Array<Layer> m_foregroundLayers;

  const Layer* layer(float number) const;
  Layer* layer(float number);
  void drawTiled(const Layer& layer, const View& view, float offsetFactor, bool keepStartFraction) const;
  void drawUntiled(const Layer& layer, const View& view) const;
  void drawSprites(const Layer& layer, const View& view, float offsetFactor) const;
  void fillGround(const View& view) const;
};

#endif
