#ifndef TEXTBINDING_H
#define TEXTBINDING_H

#include <ScriptFunctions.h>
#include <Scripts.h>

#include <lang/String.h>
#include <lua/LuaTable.h>

namespace game {
class Resources;
}
namespace pf {
class AppSettings;
}

// The language of the game's texts, and texts broken into lines that fit a width, which go to the
// scripts' table clippedText (published here).
class TextBinding {
 public:
  // resources and settings must outlive the object.
  TextBinding(const Scripts& scripts, game::Resources& resources, pf::AppSettings& settings);

  // Its script functions, in the table's order.
  ScriptFunctionList scriptFunctions();

  // The texts' language: the setting "locale", unless it is missing or "auto", else the first of
  // the device's preferred languages that the basic texts hold. The game chooses it at start-up
  // and the scripts again when they like.
  void getCurrentLocale();

 private:
  Scripts m_scripts;
  game::Resources& m_resources;
  pf::AppSettings& m_settings;
  lua::LuaTable m_clippedTextTable;

  // The text's lines and the width of the widest, into clippedText.
  void clipText(const lang::String& set, const lang::String& id, float maxWidth);
};

#endif
