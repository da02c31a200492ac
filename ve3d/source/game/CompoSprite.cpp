/*
 * Combines sprites placed around a common origin into one picture with a box of its own. Each
 * addSprite recalculates the box, and draw uses it to turn an anchor into the position of the
 * origin, then draws the parts in list order, so later entries cover earlier ones. The sprite
 * pointers are used without a null test and have to stay valid as long as the composite is in use.
 */
#include <game/CompoSprite.h>

#include <game/Sprite.h>

#include <algorithm>
#include <climits>

namespace game {

namespace {

// Offset from the anchored point to the origin along one axis, for a box of the given size whose
// origin lies at pivot inside it; pivot anchors and unknown values keep the point.
int originOffset(int anchor, int size, int pivot, int start, int center, int end) {
  // For size 40 and pivot 10, start gives 10, center 10 - 20 = -10 and end -30.
  if (anchor == start) return pivot;
  if (anchor == center) return pivot - Anchor::half(size);
  if (anchor == end) return pivot - size;
  return 0;
}

}  // namespace

CompoSprite::CompoSprite() : m_width(0), m_height(0), m_pivotX(0), m_pivotY(0) {}

void CompoSprite::addSprite(int index, const lang::String& name, float x, float y, Sprite* sprite) {
  Entry entry;
  entry.name = name;
  entry.sprite = sprite;
  entry.x = x;
  entry.y = y;
  m_entries.add(index, entry);
  calculateBounds();
}

void CompoSprite::calculateBounds() {
  if (m_entries.isEmpty()) {
    m_width = m_height = m_pivotX = m_pivotY = 0;
    return;
  }
  int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
  for (const Entry& entry : m_entries) {
    // A part's own pivot sits on its x and y, so its left edge is x less the pivot. The float
    // offset is truncated toward zero first.
    int left = static_cast<int>(entry.x) - entry.sprite->getPivotX();
    int top = static_cast<int>(entry.y) - entry.sprite->getPivotY();
    minX = std::min(minX, left);
    minY = std::min(minY, top);
    maxX = std::max(maxX, left + entry.sprite->getWidth());
    maxY = std::max(maxY, top + entry.sprite->getHeight());
  }
  m_width = maxX - minX;
  m_height = maxY - minY;
  // The origin measured from the box's top left corner: a leftmost edge at -10 gives 10, and the
  // value is negative when all parts lie to the right of the origin.
  m_pivotX = -minX;
  m_pivotY = -minY;
}

void CompoSprite::draw(gr::Context* context, float x, float y, Anchor anchor) const {
  float originX = x + static_cast<float>(originOffset(anchor.horizontal, m_width, m_pivotX, Anchor::LEFT,
                                                      Anchor::HCENTER, Anchor::RIGHT));
  float originY = y + static_cast<float>(originOffset(anchor.vertical, m_height, m_pivotY, Anchor::TOP,
                                                      Anchor::VCENTER, Anchor::BOTTOM));
  const Anchor pivot(Anchor::VPIVOT, Anchor::HPIVOT);
  for (const Entry& entry : m_entries)
    entry.sprite->draw(context, originX + entry.x, originY + entry.y, pivot);
}

}  // namespace game
