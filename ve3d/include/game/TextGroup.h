#ifndef GAME_TEXTGROUP_H
#define GAME_TEXTGROUP_H

#include <lang/Hash.h>
#include <lang/Hashtable.h>
#include <lang/Object.h>
#include <lang/String.h>

namespace game {

// The texts of one locale by id.
class TextGroup : public lang::Object {
 public:
  typedef lang::Hashtable<lang::String, lang::String, lang::Hash<lang::String> > TextMap;

  TextGroup();
  ~TextGroup() override;

  // The text of id. An id the group lacks is added with itself as its text, which is returned. The
  // reference is valid until the next call that adds an id: copy it before that.
  const lang::String& get(const lang::String& id) const;
  // Sets the text of id (a text set before is replaced).
  void set(const lang::String& id, const lang::String& text);
  const TextMap& getTexts() const { return m_texts; }

 private:
  // Lookups of missing ids grow the table, also through the const face.
  mutable TextMap m_texts;
};

}  // namespace game

#endif
