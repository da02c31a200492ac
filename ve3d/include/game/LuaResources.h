#ifndef GAME_LUARESOURCES_H
#define GAME_LUARESOURCES_H

#include <game/Resources.h>
#include <lang/String.h>
#include <lua/LuaObject.h>

namespace gr {
class Context;
}

namespace lua {
class LuaState;
}

namespace game {

// Publishes the resource registry to scripts as the global table res. Plain members read their
// arguments strictly from slot 1 on, so scripts call them with a dot; the drawing, measuring and
// loading functions read the stack themselves and take the forms and defaults given below. Errors
// of the registry reach the script unchanged.
class LuaResources : public lua::LuaObject {
 public:
  // Makes the registry for context and sets the global res to this object's table.
  LuaResources(lua::LuaState* state, gr::Context* context);
  ~LuaResources() override;

  Resources* getResources() { return &m_resources; }

  void setPath(const lang::String& path) { m_resources.setPath(path); }
  void setMasterVolume(float volume) { m_resources.setMasterVolume(volume); }
  float getMasterVolume() const { return m_resources.getMasterVolume(); }

 private:
  Resources m_resources;

  void publish();

  // create*(name [, reload]): reload only when slot 2 holds true.
  template <auto Create>
  int createResource(lua::LuaState* state);
  // createAudio(file, key [, stream]): streamed unless a third argument says false.
  int createAudio(lua::LuaState* state);
  // drawSprite(name, x, y [, vertical/horizontal token [, token [, width, height]]]), with a dot or
  // a colon; the anchor starts at the pivot.
  int drawSprite(lua::LuaState* state);
  // drawString(set, id, x, y [, token [, token]]); the anchor starts at the top left.
  int drawString(lua::LuaState* state);
  // playAudio(key [, volume = 1 [, loop = false [, track = 0]]]) -> handle or -1.
  int playAudio(lua::LuaState* state);
  // isAudioPlaying(handle or key) -> boolean; false for anything else.
  int isAudioPlaying(lua::LuaState* state);
  // With a dot or a colon: -> width, height.
  int getSpriteBounds(lua::LuaState* state);
  // With a dot or a colon: -> pivot x, pivot y.
  int getSpritePivot(lua::LuaState* state);
  // With a dot or a colon: -> left, top, right, bottom of the sprite around its pivot.
  int getCompoSpriteBounds(lua::LuaState* state);
  // -> {{part sprite name, x, y}, ...} in part order; empty for a name that is no composite sprite.
  int getCompoSpriteData(lua::LuaState* state);

  void createAudioOutput(float channels, float bitsPerSample, float samplesPerSecond);
  void createAudioInput(float channels, float bitsPerSample, float samplesPerSecond);
  void setClipRect(float x, float y, float width, float height);
  lang::String getString(const lang::String& set, const lang::String& id);
  float getStringWidth(const lang::String& text);
  float getFontMaxAscending();
  float getFontMaxDescending();
  float getFontLeading();
  float getFontTracking();
  float getFontHeight();
  lang::String getLocale();
  void startAudioOutput();
  void startAudioInput();
  void setTrackVolume(float volume, float track);
  float getTrackVolume(float track);
  bool openURL(const lang::String& url);
};

}  // namespace game

#endif
