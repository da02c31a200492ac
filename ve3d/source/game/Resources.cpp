/*
 * Keeps loaded sprite sheets, composite sprite sets, fonts, text sets and audio clips in maps by
 * key and hands them out as plain pointers that stay owned by the maps. Loading and releasing of
 * all but audio go through two shared templates, which also keep the sprite registry and the
 * current font in step with the maps. The registry covers plain and composite sprites alike, so
 * drawing and measuring need just a name. Drawing or measuring text needs useFont first, and
 * creating, playing or stopping a clip needs createAudioOutput first; otherwise they throw.
 */
#include <game/Resources.h>

#include <audio/AudioReader.h>
#include <game/BitmapFont.h>
#include <game/CompoSprite.h>
#include <game/Sprite.h>
#include <gr/Context.h>
#include <io/FileInputStream.h>
#include <io/IOException.h>
#include <lang/Debug.h>
#include <lang/Exception.h>
#include <lang/Format.h>

#include <algorithm>

namespace game {

namespace {

[[noreturn]] void fail(const char* message) {
  lang::throwError(lang::Exception(lang::Format(message)));
}

}  // namespace

// The kind tells which type the shared pointer really has, so the cast is made for that type
// alone. Callers use the null result as their type test.
Sprite* Resources::SpriteEntry::asSprite() const {
  return kind == KIND_SPRITE ? static_cast<Sprite*>(sprite) : nullptr;
}

CompoSprite* Resources::SpriteEntry::asCompoSprite() const {
  return kind == KIND_COMPO_SPRITE ? static_cast<CompoSprite*>(sprite) : nullptr;
}

Resources::Resources(gr::Context* context)
    : m_context(context), m_clipRect(-10000, -10000, 10000, 10000), m_font(nullptr), m_locale("en_EN") {}

Resources::~Resources() = default;

void Resources::setPath(const lang::String& path) {
  m_path = io::PathName(path);
}

// Keeps the rectangle and passes it to the context's 2D state at once. The constructor stores its
// wide default without touching the context.
void Resources::setClipRect(const gr::Rect& rect) {
  m_clipRect = rect;
  m_context->getRenderState2D().clip = rect;
}

// Files with the same base name in different folders share one key: the second load returns the
// first object unless reload is set.
lang::String Resources::keyOf(const lang::String& name) {
  return io::PathName(name).basename();
}

// The folder is joined at load time, so setPath affects later loads and leaves objects already
// held alone.
lang::String Resources::fileOf(const lang::String& name) const {
  return io::PathName(m_path.path(), name).path();
}

// Without reload, an object already held is returned and the file is not opened. The reader gets
// the key as well as the path, so it can find the object it is about to replace and undo what
// depends on it.
template <class T, class Read>
T* Resources::load(Map<T>& map, const lang::String& name, bool reload, Read read) {
  const lang::String key = keyOf(name);
  if (!reload && map.containsKey(key)) return map.get(key);
  lang::Ptr<T> loaded = read(fileOf(name), key);
  // Stored after the read has succeeded, so an exception from the reader skips this step. The
  // map's reference keeps the object alive once the local one ends, which is why a plain pointer
  // can be returned.
  map[key] = loaded;
  return loaded;
}

// Does nothing for a name that is not held, so releasing twice is harmless.
template <class T, class Forget>
void Resources::release(Map<T>& map, const lang::String& name, Forget forget) {
  const lang::String key = keyOf(name);
  if (T* object = map.get(key)) {
    // Has to come before the removal, which may drop the last reference to the object that forget
    // still reads.
    forget(object, key);
    map.remove(key);
  }
}

SpriteSheet* Resources::createSpriteSheet(const lang::String& name, bool reload) {
  return load(m_spriteSheets, name, reload, [this](const lang::String& file, const lang::String& key) {
    lang::Ptr<SpriteSheet> sheet = new SpriteSheet(m_context, file);
    // The new sheet has loaded by now, so a bad file leaves the old sprites registered. The old
    // names must go before the new ones are added: a name present in both sheets would otherwise
    // be removed again.
    if (SpriteSheet* previous = m_spriteSheets.get(key)) removeSpritesFromRegistry(previous);
    addSpritesToRegistry(sheet, key);
    return sheet;
  });
}

CompoSpriteSet* Resources::createCompoSpriteSet(const lang::String& name, bool reload) {
  return load(m_compoSpriteSets, name, reload, [this](const lang::String& file, const lang::String& key) {
    lang::Ptr<CompoSpriteSet> set = new CompoSpriteSet(file, this);
    if (CompoSpriteSet* previous = m_compoSpriteSets.get(key)) removeSpritesFromRegistry(previous);
    addSpritesToRegistry(set, key);
    // Holds a reference to each sheet the set's sprites come from, so a sheet released by name
    // stays alive as long as this set is held.
    m_compoSpriteSetSheets[key] = sheetsOf(set);
    return set;
  });
}

IFont* Resources::createBitmapFont(const lang::String& name, bool reload) {
  return load(m_fonts, name, reload, [this](const lang::String& file, const lang::String& key) {
    lang::Ptr<IFont> font = new BitmapFont(m_context, file);
    // On a reload the map is about to drop the old font, so it must stop being the current one.
    // Text calls then throw until useFont is called again.
    forgetFont(m_fonts.get(key));
    return font;
  });
}

TextGroupSet* Resources::createTextGroupSet(const lang::String& name, bool reload) {
  return load(m_textGroupSets, name, reload, [this](const lang::String& file, const lang::String& key) {
    // Stored before the locale list is read: a set whose list fails to load stays held, empty.
    lang::Ptr<TextGroupSet> set = new TextGroupSet(file);
    m_textGroupSets[key] = set;
    // Reads the list of codes alone. The texts come through loadLocale, and getString throws while
    // the current locale is not loaded.
    set->loadLocaleCodes();
    return set;
  });
}

IFont* Resources::createSystemFont(const lang::String&, bool) {
  return nullptr;
}

// Unlike the other create methods, this stores the clip under the caller's key, not the file's
// base name, and loads anew on each call. Streamed clips and MP3 files are given to the clip as a
// path; other formats are decoded into memory first. The format is guessed from the file name
// before the file is opened.
audio::AudioClip* Resources::createAudio(const lang::String& file, const lang::String& key, bool stream) {
  audio::AudioOutput* output = requireOutput("Trying to create audio but no audio output has been created");
  const lang::String path = fileOf(file);
  const io::FileFormat format = io::guessFileFormat(file);
  lang::Ptr<audio::AudioClip> clip;
  try {
    clip = stream || format == io::FILEFORMAT_MP3
               ? lang::Ptr<audio::AudioClip>(new audio::AudioClip(output, path))
               : decodeClip(path, format);
  } catch (const io::IOException&) {
    throw;  // names its file already
  } catch (const lang::Exception& e) {
    // The reader's complaints about the sound's format say what is wrong, not where.
    lang::throwError(lang::Exception(lang::Format("{0}: {1}", path, e.getMessage().format())));
  }
  // The old clip is stopped before the map lets go of it. As the new one is complete by now, a
  // failed load leaves the old clip in the map and playing.
  if (audio::AudioClip* previous = m_audioClips.get(key)) output->stopClip(previous);
  m_audioClips[key] = clip;
  return clip;
}

// A header may declare more sample data than the file holds (streaming writers leave the size at
// its maximum): the clip is sized from the bytes the reader actually delivers.
lang::Ptr<audio::AudioClip> Resources::decodeClip(const lang::String& path, io::FileFormat format) const {
  io::FileInputStream in(path);
  audio::AudioReader reader(&in, format);
  lang::Array<unsigned char> buffer;
  // Takes the smaller of the declared size and the bytes left in the file: 1000 declared with 600
  // left gives a buffer of 600. A negative size becomes 0, and the read below is then skipped.
  buffer.resize(std::max(0, std::min(reader.dataSize(), in.available())), 0);
  const int size = buffer.isEmpty() ? 0 : reader.readData(buffer.data(), 0, buffer.size());
  const audio::AudioConfiguration config = {reader.channels(), reader.bitsPerSample(), reader.sampleRate()};
  return new audio::AudioClip(m_audioOutput, buffer.data(), size, config);
}

// Lists each sheet once, in order of first use, however many sprites of the set come from it.
lang::Array<lang::Ptr<SpriteSheet> > Resources::sheetsOf(const CompoSpriteSet* set) {
  lang::Array<lang::Ptr<SpriteSheet> > sheets;
  for (const auto& compo : set->getCompoSprites())
    for (int i = 0; i < compo.value->getSpriteCount(); ++i) {
      SpriteSheet* sheet = compo.value->getSpriteEntry(i).sprite->getSheet();
      if (std::find(sheets.begin(), sheets.end(), sheet) == sheets.end()) sheets.add(sheet);
    }
  return sheets;
}

void Resources::releaseSpriteSheet(const lang::String& name) {
  lang::Debug::printf("Releasing spritesheet %s\n", name.c_str());
  release(m_spriteSheets, name,
          [this](SpriteSheet* sheet, const lang::String&) { removeSpritesFromRegistry(sheet); });
}

void Resources::releaseCompoSpriteSet(const lang::String& name) {
  release(m_compoSpriteSets, name, [this](CompoSpriteSet* set, const lang::String& key) {
    removeSpritesFromRegistry(set);
    m_compoSpriteSetSheets.remove(key);
  });
}

void Resources::releaseFont(const lang::String& name) {
  lang::Debug::printf("Releasing font %s\n", name.c_str());
  release(m_fonts, name, [this](IFont* font, const lang::String&) { forgetFont(font); });
}

void Resources::releaseTextGroupSet(const lang::String& name) {
  lang::Debug::printf("Releasing textgroupset %s\n", name.c_str());
  release(m_textGroupSets, name, [](TextGroupSet*, const lang::String&) {});
}

// The current font is a plain reference into the font map: it goes when its font goes.
void Resources::forgetFont(IFont* font) {
  if (font && font == m_font) m_font = nullptr;
}

// Looks up the exact key and does not pass it through keyOf, so a name with a folder that worked
// for loading does not match here. The text set, font and audio lookups by key work the same way.
SpriteSheet* Resources::getSpriteSheet(const lang::String& key) const {
  return m_spriteSheets.get(key);
}

TextGroupSet* Resources::getTextGroupSet(const lang::String& key) const {
  return m_textGroupSets.get(key);
}

// A name registered for a composite sprite gives null here, just as getCompoSprite gives null for
// a plain one.
Sprite* Resources::getSprite(const lang::String& name) {
  return m_spriteRegistry.get(name).asSprite();
}

CompoSprite* Resources::getCompoSprite(const lang::String& name) const {
  return m_spriteRegistry.get(name).asCompoSprite();
}

// The measure is called with whichever concrete type the entry holds, so it must compile for both
// Sprite and CompoSprite. An entry that is neither measures 0.
template <class Measure>
int Resources::measureSprite(const lang::String& name, Measure measure) const {
  const SpriteEntry& entry = m_spriteRegistry.get(name);
  if (const Sprite* sprite = entry.asSprite()) return measure(*sprite);
  if (const CompoSprite* compo = entry.asCompoSprite()) return measure(*compo);
  return 0;
}

int Resources::getSpriteWidth(const lang::String& name) const {
  return measureSprite(name, [](const auto& sprite) { return sprite.getWidth(); });
}

int Resources::getSpriteHeight(const lang::String& name) const {
  return measureSprite(name, [](const auto& sprite) { return sprite.getHeight(); });
}

int Resources::getSpritePivotX(const lang::String& name) const {
  return measureSprite(name, [](const auto& sprite) { return sprite.getPivotX(); });
}

int Resources::getSpritePivotY(const lang::String& name) const {
  return measureSprite(name, [](const auto& sprite) { return sprite.getPivotY(); });
}

// Plain and composite sprites share one set of names: a sprite added later under a name already in
// use takes over its entry.
void Resources::addSpritesToRegistry(SpriteSheet* sheet, const lang::String& owner) {
  for (const auto& sprite : sheet->getSprites())
    m_spriteRegistry[sprite.key] = {SpriteEntry::KIND_SPRITE, owner, sprite.value};
}

void Resources::addSpritesToRegistry(CompoSpriteSet* set, const lang::String& owner) {
  for (const auto& compo : set->getCompoSprites())
    m_spriteRegistry[compo.key] = {SpriteEntry::KIND_COMPO_SPRITE, owner, compo.value};
}

// Works from the names the sheet holds now, so the sheet must still be alive when this runs.
void Resources::removeSpritesFromRegistry(SpriteSheet* sheet) {
  for (const auto& sprite : sheet->getSprites()) m_spriteRegistry.remove(sprite.key);
}

void Resources::removeSpritesFromRegistry(CompoSpriteSet* set) {
  for (const auto& compo : set->getCompoSprites()) m_spriteRegistry.remove(compo.key);
}

void Resources::drawSprite(const lang::String& name, float x, float y, Anchor anchor) const {
  const SpriteEntry& entry = m_spriteRegistry.get(name);
  // The two tests exclude each other, so at most one sprite is drawn, and an entry of neither kind
  // draws nothing.
  if (const Sprite* sprite = entry.asSprite()) sprite->draw(m_context, x, y, anchor);
  if (const CompoSprite* compo = entry.asCompoSprite()) compo->draw(m_context, x, y, anchor);
}

void Resources::drawSprite(const lang::String& name, float x, float y, float width, float height,
                           Anchor anchor) const {
  const SpriteEntry& entry = m_spriteRegistry.get(name);
  if (const Sprite* sprite = entry.asSprite()) sprite->draw(m_context, x, y, width, height, anchor);
  // Width and height apply to plain sprites; a composite sprite is drawn without them.
  if (const CompoSprite* compo = entry.asCompoSprite()) compo->draw(m_context, x, y, anchor);
}

void Resources::drawString(const lang::String& set, const lang::String& id, float x, float y,
                           Anchor anchor) const {
  // The font is checked before the text is looked up, so a missing font is reported first.
  const IFont* font = requireFont("No font is set while trying to draw string");
  font->drawString(m_context, getString(set, id), x, y, anchor);
}

// Just stores the code, without loading or checking it. A code whose texts are not loaded shows up
// later, as an exception from getString.
void Resources::useLocale(const lang::String& code) {
  m_locale = code;
}

// Drops all groups of the set before loading, so unless the code is "ALL" one locale at most is
// held afterwards. An unlisted code throws after the drop and leaves the set without texts. The
// current locale is not changed here; that takes useLocale. An unknown set is ignored.
void Resources::loadLocale(const lang::String& set, const lang::String& code) {
  if (TextGroupSet* texts = m_textGroupSets.get(set)) {
    texts->releaseTextGroup("ALL");
    texts->loadTextGroup(code);
  }
}

// For an unknown set the result is the caller's own id, so the reference lasts no longer than that
// argument. In a known set the current locale must be loaded, and an id without a text comes back
// as itself.
const lang::String& Resources::getString(const lang::String& set, const lang::String& id) const {
  const TextGroupSet* texts = m_textGroupSets.get(set);
  return texts ? texts->getTextGroup(m_locale)->get(id) : id;
}

// An unknown key leaves the current font and its key as they were.
void Resources::useFont(const lang::String& key) {
  if (IFont* font = m_fonts.get(key)) {
    m_font = font;
    m_fontKey = key;
  }
}

IFont* Resources::requireFont(const char* message) const {
  if (!m_font) fail(message);
  return m_font;
}

int Resources::getFontHeight() const {
  const IFont* font = requireFont("No font is set while trying to get font height!");
  // Leading is not part of the height: 12 above and 4 below the baseline give 16.
  return font->getMaxAscending() + font->getMaxDescending();
}

int Resources::getFontMaxAscending() const {
  return requireFont("No font is set while trying to get font max ascending")->getMaxAscending();
}

int Resources::getFontMaxDescending() const {
  return requireFont("No font is set while trying to get font max descending")->getMaxDescending();
}

int Resources::getFontLeading() const {
  return requireFont("No font is set while trying to get font leading")->getLeading();
}

int Resources::getFontTracking() const {
  return requireFont("No font is set while trying to get font tracking")->getTracking();
}

int Resources::getStringWidth(const lang::String& text, int begin, int count) const {
  return requireFont("No font is set while trying to get string width")->getStringWidth(text, begin, count);
}

audio::AudioOutput* Resources::createAudioOutput(const audio::AudioConfiguration& config) {
  // Lets go of the old output before the new one is constructed, so this object does not hold both
  // at once. If the constructor throws, no output is held.
  m_audioOutput = nullptr;
  m_audioOutput = new audio::AudioOutput(config);
  return m_audioOutput;
}

audio::AudioInput* Resources::createAudioInput(const audio::AudioConfiguration& config) {
  m_audioInput = nullptr;
  m_audioInput = new audio::AudioInput(config);
  return m_audioInput;
}

audio::AudioOutput* Resources::requireOutput(const char* message) const {
  if (!m_audioOutput) fail(message);
  return m_audioOutput;
}

bool Resources::startAudioOutput() {
  return requireOutput("Trying to start audio output but no audio output has been created")->startOutput();
}

void Resources::stopAudioOutput() {
  // Stopping without an output does nothing, while starting without one throws, so shutdown code
  // needs no check of its own.
  if (m_audioOutput) m_audioOutput->stopOutput();
}

bool Resources::startAudioInput() {
  if (!m_audioInput) fail("Trying to start audio input but no audio input has been created");
  return m_audioInput->startInput();
}

void Resources::stopAudioInput() {
  if (m_audioInput) m_audioInput->stopInput();
}

int Resources::playAudio(const lang::String& key, float volume, bool loop, int track) const {
  audio::AudioOutput* output =
      requireOutput("Trying to play audio clip but no audio output has been created");
  audio::AudioClip* clip = m_audioClips.get(key);
  // An unknown key gives -1 instead of an exception; a missing output has already thrown above.
  return clip ? output->playClip(clip, volume, loop, track) : -1;
}

void Resources::stopAudio(const lang::String& key) const {
  audio::AudioOutput* output =
      requireOutput("Trying to stop audio clip but no audio output has been created");
  if (audio::AudioClip* clip = m_audioClips.get(key)) output->stopClip(clip);
}

void Resources::stopAllAudio() const {
  requireOutput("Trying to stop all audio clips but no audio output has been created")->stopClips();
}

bool Resources::isAudioPlaying(int handle) const {
  // A missing output counts as not playing, so this can be polled at any time.
  return m_audioOutput && m_audioOutput->isClipPlaying(handle);
}

bool Resources::isAudioPlaying(const lang::String& key) const {
  audio::AudioClip* clip = m_audioClips.get(key);
  return m_audioOutput && clip && m_audioOutput->isClipPlaying(clip);
}

void Resources::setMasterVolume(float volume) {
  // Without an output the value is dropped, not kept for one created later, and getMasterVolume
  // then reports 0.
  if (m_audioOutput) m_audioOutput->setMasterVolume(volume);
}

float Resources::getMasterVolume() const {
  return m_audioOutput ? m_audioOutput->getMasterVolume() : 0.0f;
}

}  // namespace game
