#ifndef GAME_COMPOSPRITE_H
#define GAME_COMPOSPRITE_H

#include <game/Anchor.h>
#include <lang/Array.h>
#include <lang/Object.h>
#include <lang/String.h>

namespace gr {
class Context;
}

namespace game {

class Sprite;

// A picture put together from sheet sprites, each with its pivot at an offset from the composite's
// origin. The sprites belong to their sheets, which must outlive the composite.
class CompoSprite : public lang::Object {
 public:
  struct Entry {
    // The part's sprite name as the file gives it.
    lang::String name;
    Sprite* sprite = nullptr;
    // The part's pivot relative to the composite's origin (y downwards).
    float x = 0.0f;
    float y = 0.0f;
  };

  CompoSprite();

  // The bounding box of all parts; zero for a composite without parts.
  int getWidth() const { return m_width; }
  int getHeight() const { return m_height; }
  // The origin measured from the bounding box's top-left corner.
  int getPivotX() const { return m_pivotX; }
  int getPivotY() const { return m_pivotY; }

  int getSpriteCount() const { return m_entries.size(); }
  // index must lie in 0 .. getSpriteCount() - 1.
  Entry& getSpriteEntry(int index) { return m_entries[index]; }
  const Entry& getSpriteEntry(int index) const { return m_entries[index]; }

  // Inserts a part at index (later parts move up) and recomputes the bounds.
  void addSprite(int index, const lang::String& name, float x, float y, Sprite* sprite);
  // Recomputes size and pivot from every part, offsets truncated to integers.
  void calculateBounds();

  // Moves (x, y) from the anchored point to the origin, then draws every part in order with its
  // pivot on origin + offset.
  void draw(gr::Context* context, float x, float y, Anchor anchor) const;

 private:
  lang::Array<Entry> m_entries;
  int m_width;
  int m_height;
  int m_pivotX;
  int m_pivotY;
};

}  // namespace game

#endif
