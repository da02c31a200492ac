#ifndef GAME_BITMAPFONT_H
#define GAME_BITMAPFONT_H

#include <game/IFont.h>
#include <game/SpriteSheet.h>
#include <lang/Hash.h>
#include <lang/Hashtable.h>
#include <lang/Ptr.h>

namespace game {

class ResourceContainer;
class Sprite;

// A font whose glyphs are sprites of one image, looked up by UTF-16 code unit and drawn along a
// baseline, each glyph's pivot at the left end of its baseline.
class BitmapFont : public IFont {
 public:
  typedef lang::Hashtable<unsigned short, Sprite*, lang::Hash<unsigned short> > GlyphMap;

  // Reads the FONT chunks of a resource file (or a file in the older layout). A file without one
  // gives a font without glyphs whose metrics are all 0. Container, data and image failures
  // propagate.
  BitmapFont(gr::Context* context, const lang::String& fileName);
  ~BitmapFont() override;

  void drawString(gr::Context* context, const lang::String& text, float x, float y,
                  Anchor anchor) const override;
  // A negative begin or count is taken as 0.
  void drawString(gr::Context* context, const lang::String& text, int begin, int count, float x, float y,
                  Anchor anchor) const override;
  // Draws units [begin, begin + count), which the caller keeps inside the array.
  void drawString(gr::Context* context, const unsigned short* units, int begin, int count, float x, float y,
                  Anchor anchor) const;
  lang::String filter(const lang::String& text) const override;
  // A negative begin or count is taken as 0.
  int getStringWidth(const lang::String& text, int begin, int count) const override;
  int getMaxAscending() const override { return m_maxAscending; }
  int getMaxDescending() const override { return m_maxDescending; }
  int getLeading() const override { return m_leading; }
  int getTracking() const override { return m_tracking; }

  // The glyph of a UTF-16 unit, or null.
  Sprite* getGlyph(unsigned short unit) const { return m_glyphs.get(unit); }
  // Null for a font whose file had no FONT chunk.
  SpriteSheet* getSheet() const { return m_sheet; }

 private:
  GlyphMap m_glyphs;
  lang::Ptr<SpriteSheet> m_sheet;
  int m_tracking;
  int m_maxAscending;
  int m_maxDescending;
  int m_leading;

  void readFont(gr::Context* context, ResourceContainer& file);
  void readGlyph(ResourceContainer& file);
  // Tracking between count units plus the widths of those with a glyph.
  int measure(const unsigned short* units, int begin, int count) const;
};

}  // namespace game

#endif
