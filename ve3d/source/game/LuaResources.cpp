/*
 * Offers the game's Resources to Lua scripts as the global table "res". The constructor calls
 * publish, which binds script names either straight to Resources methods or to wrappers here that
 * fill in defaults, choose between call forms and convert numbers. Wrappers registered with
 * registerLuaMethod read their arguments from stack slots counted from 1 and return how many
 * results they pushed; those registered with registerMethod have typed parameters and results. The
 * wrappers keep no state of their own beyond m_resources.
 */
#include <game/LuaResources.h>

#include <game/CompoSprite.h>
#include <lang/Integer.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>
#include <pf/common/Launcher.h>

#include <climits>
#include <initializer_list>

namespace game {

namespace {

// Applies the anchor tokens in slots first and first + 1 that the call gives.
Anchor readAnchor(lua::LuaState* state, Anchor anchor, int first) {
  // The loop stops at the last argument given, so a missing token leaves the default for its axis.
  // Since fromString picks the axis from the word, the two tokens may come in either order; an
  // unknown word throws.
  for (int slot = first; slot <= first + 1 && slot <= state->top(); ++slot)
    anchor.fromString(state->toString(slot));
  return anchor;
}

// Measuring functions take the name in slot 1 when called with a dot, in slot 2 after the table
// when called with a colon.
lang::String spriteNameArgument(lua::LuaState* state) {
  // The argument count alone decides: one argument is the name itself, and with any other count
  // slot 2 is read. A dot call therefore has to pass the name and nothing else.
  return state->toString(state->top() == 1 ? 1 : 2);
}

int pushNumbers(lua::LuaState* state, std::initializer_list<int> values) {
  // Values are pushed in list order, so the first in the braces is the script's first result. The
  // float conversion is exact for integers up to 16777216 in size.
  for (int value : values) state->pushNumber(static_cast<float>(value));
  return static_cast<int>(values.size());
}

}  // namespace

LuaResources::LuaResources(lua::LuaState* state, gr::Context* context)
    : lua::LuaObject(state), m_resources(context) {
  publish();
  state->globals().setTable("res", *this);
}

LuaResources::~LuaResources() = default;

void LuaResources::publish() {
  // Bindings are given plain pointers to this object or to its m_resources, so both have to be
  // alive whenever a script calls through "res".
  Resources* r = &m_resources;
  registerMethod("setPath", this, &LuaResources::setPath);
  // One template serves the loaders that take a name and a reload flag; the loader is chosen at
  // compile time by the template argument.
  registerLuaMethod("createSpriteSheet", this, &LuaResources::createResource<&Resources::createSpriteSheet>);
  registerLuaMethod("createCompoSpriteSet", this,
                    &LuaResources::createResource<&Resources::createCompoSpriteSet>);
  registerLuaMethod("createBitmapFont", this, &LuaResources::createResource<&Resources::createBitmapFont>);
  registerLuaMethod("createSystemFont", this, &LuaResources::createResource<&Resources::createSystemFont>);
  registerLuaMethod("createTextGroupSet", this,
                    &LuaResources::createResource<&Resources::createTextGroupSet>);
  registerMethod("createAudioOutput", this, &LuaResources::createAudioOutput);
  registerMethod("createAudioInput", this, &LuaResources::createAudioInput);
  registerLuaMethod("createAudio", this, &LuaResources::createAudio);
  registerMethod("releaseSpriteSheet", r, &Resources::releaseSpriteSheet);
  registerMethod("releaseCompoSpriteSet", r, &Resources::releaseCompoSpriteSet);
  registerMethod("releaseFont", r, &Resources::releaseFont);
  registerMethod("releaseTextGroupSet", r, &Resources::releaseTextGroupSet);
  registerMethod("loadLocale", r, &Resources::loadLocale);
  registerMethod("useLocale", r, &Resources::useLocale);
  registerMethod("useFont", r, &Resources::useFont);
  registerLuaMethod("drawSprite", this, &LuaResources::drawSprite);
  // Both names bind the same wrapper, so scripts may use the same arguments and call forms with
  // either.
  registerLuaMethod("drawCompoSprite", this, &LuaResources::drawSprite);
  registerLuaMethod("drawString", this, &LuaResources::drawString);
  registerMethod("setClipRect", this, &LuaResources::setClipRect);
  registerMethod("getString", this, &LuaResources::getString);
  registerLuaMethod("playAudio", this, &LuaResources::playAudio);
  registerMethod("stopAudio", r, &Resources::stopAudio);
  registerMethod("stopAllAudio", r, &Resources::stopAllAudio);
  registerLuaMethod("isAudioPlaying", this, &LuaResources::isAudioPlaying);
  registerLuaMethod("getSpriteBounds", this, &LuaResources::getSpriteBounds);
  registerLuaMethod("getSpritePivot", this, &LuaResources::getSpritePivot);
  registerLuaMethod("getCompoSpriteBounds", this, &LuaResources::getCompoSpriteBounds);
  registerLuaMethod("getCompoSpriteData", this, &LuaResources::getCompoSpriteData);
  registerMethod("getStringWidth", this, &LuaResources::getStringWidth);
  registerMethod("getFontMaxAscending", this, &LuaResources::getFontMaxAscending);
  registerMethod("getFontMaxDescending", this, &LuaResources::getFontMaxDescending);
  registerMethod("getFontLeading", this, &LuaResources::getFontLeading);
  registerMethod("getFontTracking", this, &LuaResources::getFontTracking);
  registerMethod("getFontHeight", this, &LuaResources::getFontHeight);
  registerMethod("getLocale", this, &LuaResources::getLocale);
  registerMethod("startAudioOutput", this, &LuaResources::startAudioOutput);
  registerMethod("stopAudioOutput", r, &Resources::stopAudioOutput);
  registerMethod("startAudioInput", this, &LuaResources::startAudioInput);
  registerMethod("stopAudioInput", r, &Resources::stopAudioInput);
  registerMethod("setMasterVolume", this, &LuaResources::setMasterVolume);
  registerMethod("setTrackVolume", this, &LuaResources::setTrackVolume);
  registerMethod("getTrackVolume", this, &LuaResources::getTrackVolume);
  registerMethod("openURL", this, &LuaResources::openURL);
}

// Create is a pointer to a Resources member, which gives each loader its own Lua-callable function
// without a handwritten wrapper. A loader used here has to accept the name and the reload flag, in
// that order.
template <auto Create>
int LuaResources::createResource(lua::LuaState* state) {
  const lang::String name = state->toString(1);
  // Only a real boolean true asks for a reload; a missing argument or a value of another type
  // counts as false.
  const bool reload = state->isBoolean(2) && state->toBoolean(2);
  (m_resources.*Create)(name, reload);
  return 0;
}

int LuaResources::createAudio(lua::LuaState* state) {
  const lang::String file = state->toString(1);
  const lang::String key = state->toString(2);
  // Streaming is the default when fewer than three arguments are given, so a script has to pass
  // false to turn it off.
  const bool stream = state->top() < 3 || state->toBoolean(3);
  m_resources.createAudio(file, key, stream);
  return 0;
}

// Slot 2 tells the forms apart: a number there is x after a name in slot 1; anything else is the
// name after the table of a colon call.
int LuaResources::drawSprite(lua::LuaState* state) {
  // For res.drawSprite("a", 10, 20) slot 2 holds 10, so first is 1 and x comes from slot 2. For
  // res:drawSprite("a", 10, 20) slot 2 holds the name, so first is 2 and x comes from slot 3.
  const int first = state->isNumber(2) ? 1 : 2;
  const lang::String name = state->toString(first);
  const float x = state->toNumber(first + 1);
  const float y = state->toNumber(first + 2);
  const Anchor anchor = readAnchor(state, Anchor(Anchor::VPIVOT, Anchor::HPIVOT), first + 3);
  // A size counts only if both numbers are present, and it follows the two anchor slots. In a dot
  // call the anchors are slots 4 and 5 and the size slots 6 and 7, so at least 7 arguments are
  // needed; a width alone is ignored.
  if (state->top() >= first + 6) {
    const float width = state->toNumber(first + 5);
    const float height = state->toNumber(first + 6);
    m_resources.drawSprite(name, x, y, width, height, anchor);
  } else {
    m_resources.drawSprite(name, x, y, anchor);
  }
  return 0;
}

int LuaResources::drawString(lua::LuaState* state) {
  const lang::String set = state->toString(1);
  const lang::String id = state->toString(2);
  const float x = state->toNumber(3);
  const float y = state->toNumber(4);
  // Text hangs from its top left corner by default, whereas drawSprite defaults to the pivot. The
  // slots are fixed here, so this function is to be called with a dot.
  const Anchor anchor = readAnchor(state, Anchor(Anchor::TOP, Anchor::LEFT), 5);
  m_resources.drawString(set, id, x, y, anchor);
  return 0;
}

int LuaResources::playAudio(lua::LuaState* state) {
  const int arguments = state->top();
  const lang::String key = state->toString(1);
  // Each missing trailing argument has its own default: full volume 1, no loop and track 0. To set
  // the track, a script therefore has to give volume and loop too.
  const float volume = arguments >= 2 ? state->toNumber(2) : 1.0f;
  const bool loop = arguments >= 3 && state->toBoolean(3);
  // Lua hands over a float, and a plain cast of one outside the int range is undefined in C++, so
  // it is saturated instead.
  const int track = arguments >= 4 ? lang::Integer::saturate(state->toNumber(4)) : 0;
  return pushNumbers(state, {m_resources.playAudio(key, volume, loop, track)});
}

// A numeric string counts as a handle, and then fails the strict number read.
int LuaResources::isAudioPlaying(lua::LuaState* state) {
  // Stays false for arguments that are neither number nor string, such as nil, so a script can ask
  // before it has played anything.
  bool playing = false;
  if (state->isNumber(1))
    playing = m_resources.isAudioPlaying(lang::Integer::saturate(state->toNumber(1)));
  else if (state->type(1) == lua::LuaState::TYPE_STRING)
    playing = m_resources.isAudioPlaying(lang::String(state->toString(1)));
  state->pushBoolean(playing);
  return 1;
}

int LuaResources::getSpriteBounds(lua::LuaState* state) {
  const lang::String name = spriteNameArgument(state);
  return pushNumbers(state, {m_resources.getSpriteWidth(name), m_resources.getSpriteHeight(name)});
}

int LuaResources::getSpritePivot(lua::LuaState* state) {
  const lang::String name = spriteNameArgument(state);
  return pushNumbers(state, {m_resources.getSpritePivotX(name), m_resources.getSpritePivotY(name)});
}

int LuaResources::getCompoSpriteBounds(lua::LuaState* state) {
  const lang::String name = spriteNameArgument(state);
  const int pivotX = m_resources.getSpritePivotX(name);
  const int pivotY = m_resources.getSpritePivotY(name);
  // The results are left, top, right and bottom relative to the pivot, not a position and a size.
  // Width 40 with pivot 10 gives -10 and 30 on the horizontal axis.
  return pushNumbers(state, {-pivotX, -pivotY, m_resources.getSpriteWidth(name) - pivotX,
                             m_resources.getSpriteHeight(name) - pivotY});
}

int LuaResources::getCompoSpriteData(lua::LuaState* state) {
  const lang::String name = state->toString(1);
  // Filled with one {name, x, y} table per part. When no composite is found it goes back empty
  // rather than as nil, so a script can loop over the result without a test.
  lua::LuaTable parts(state);
  if (const CompoSprite* compo = m_resources.getCompoSprite(name)) {
    for (int i = 0; i < compo->getSpriteCount(); ++i) {
      const CompoSprite::Entry& entry = compo->getSpriteEntry(i);
      lua::LuaTable part(state);
      part.setString(1, entry.name);
      part.setNumber(2, entry.x);
      part.setNumber(3, entry.y);
      // Parts are counted from 0 here but from 1 in Lua, hence the shift; the order stays the one
      // in which they are drawn.
      parts.setTable(i + 1, part);
    }
  }
  lua::LuaState::pushTable(state->interpreter(), &parts);
  return 1;
}

void LuaResources::createAudioOutput(float channels, float bitsPerSample, float samplesPerSecond) {
  m_resources.createAudioOutput({lang::Integer::saturate(channels), lang::Integer::saturate(bitsPerSample), lang::Integer::saturate(samplesPerSecond)});
}

void LuaResources::createAudioInput(float channels, float bitsPerSample, float samplesPerSecond) {
  m_resources.createAudioInput({lang::Integer::saturate(channels), lang::Integer::saturate(bitsPerSample), lang::Integer::saturate(samplesPerSecond)});
}

// Right and bottom are summed in floats before they are truncated.
void LuaResources::setClipRect(float x, float y, float width, float height) {
  // The rectangle is built from edges, so x 10 and width 20 give a right edge of 30. The order of
  // summing matters for fractions: 0.5 + 1.5 gives 2, while truncating each first would give 0 + 1
  // = 1.
  m_resources.setClipRect(gr::Rect(lang::Integer::saturate(x), lang::Integer::saturate(y), lang::Integer::saturate(x + width), lang::Integer::saturate(y + height)));
}

lang::String LuaResources::getString(const lang::String& set, const lang::String& id) {
  return m_resources.getString(set, id);
}

float LuaResources::getStringWidth(const lang::String& text) {
  // The range starts at 0 with the largest count, which a BitmapFont clips to the length of the
  // text.
  return static_cast<float>(m_resources.getStringWidth(text, 0, INT_MAX));
}

float LuaResources::getFontMaxAscending() {
  return static_cast<float>(m_resources.getFontMaxAscending());
}

float LuaResources::getFontMaxDescending() {
  return static_cast<float>(m_resources.getFontMaxDescending());
}

float LuaResources::getFontLeading() {
  return static_cast<float>(m_resources.getFontLeading());
}

float LuaResources::getFontTracking() {
  return static_cast<float>(m_resources.getFontTracking());
}

float LuaResources::getFontHeight() {
  return static_cast<float>(m_resources.getFontHeight());
}

lang::String LuaResources::getLocale() {
  return m_resources.getLocale();
}

void LuaResources::startAudioOutput() {
  m_resources.startAudioOutput();
}

void LuaResources::startAudioInput() {
  m_resources.startAudioInput();
}

void LuaResources::setTrackVolume(float volume, float track) {
  // Without an audio output the volume is dropped, not kept for one created later, so the output
  // has to be created first.
  if (audio::AudioOutput* output = m_resources.getAudioOutput()) output->setTrackVolume(volume, lang::Integer::saturate(track));
}

float LuaResources::getTrackVolume(float track) {
  audio::AudioOutput* output = m_resources.getAudioOutput();
  // A result of 0 can mean a silent track or that there is no output at all.
  return output ? output->getTrackVolume(lang::Integer::saturate(track)) : 0.0f;
}

bool LuaResources::openURL(const lang::String& url) {
  // The launcher is held only for this one call and let go on return; its result tells the script
  // whether the call succeeded.
  lang::Ptr<pf::Launcher> launcher = new pf::Launcher;
  return launcher->openURL(url);
}

}  // namespace game
