#ifndef GAME_IFONT_H
#define GAME_IFONT_H

#include <game/Anchor.h>
#include <lang/Object.h>
#include <lang/String.h>

namespace gr {
class Context;
}

namespace game {

// A font that draws and measures text. Ranges count UTF-16 units of the text.
class IFont : public lang::Object {
 public:
  // The whole text. VPIVOT/HPIVOT (or BASELINE/LEFT) put the start of the baseline on (x, y).
  virtual void drawString(gr::Context* context, const lang::String& text, float x, float y,
                          Anchor anchor) const = 0;
  // count units from unit begin (the range clipped to the text).
  virtual void drawString(gr::Context* context, const lang::String& text, int begin, int count, float x,
                          float y, Anchor anchor) const = 0;
  // The text without the characters the font cannot draw.
  virtual lang::String filter(const lang::String& text) const = 0;
  // Width in pixels of count units from unit begin (the range clipped to the text).
  virtual int getStringWidth(const lang::String& text, int begin, int count) const = 0;
  // Largest distance from the baseline up to a glyph's top.
  virtual int getMaxAscending() const = 0;
  // Largest distance from the baseline down to a glyph's bottom.
  virtual int getMaxDescending() const = 0;
  // For callers laying out lines; the font does not use it.
  virtual int getLeading() const = 0;
  // Extra pixels between neighbouring glyphs (may be negative).
  virtual int getTracking() const = 0;
};

}  // namespace game

#endif
