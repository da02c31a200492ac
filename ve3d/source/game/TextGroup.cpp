/*
 * Maps ids to texts; an unknown id is stored as its own text, so get can return a lasting
 * reference.
 */
#include <game/TextGroup.h>

namespace game {

TextGroup::TextGroup() = default;

TextGroup::~TextGroup() = default;

const lang::String& TextGroup::get(const lang::String& id) const {
  if (m_texts.containsKey(id)) return m_texts.get(id);
  return m_texts[id] = id;
}

void TextGroup::set(const lang::String& id, const lang::String& text) {
  m_texts[id] = text;
}

}  // namespace game
