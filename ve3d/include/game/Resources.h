#ifndef GAME_RESOURCES_H
#define GAME_RESOURCES_H

#include <audio/AudioClip.h>
#include <audio/AudioConfiguration.h>
#include <audio/AudioInput.h>
#include <audio/AudioOutput.h>
#include <game/Anchor.h>
#include <game/CompoSpriteSet.h>
#include <game/IFont.h>
#include <game/SpriteProvider.h>
#include <game/SpriteSheet.h>
#include <game/TextGroupSet.h>
#include <gr/Rect.h>
#include <io/FileFormat.h>
#include <io/PathName.h>
#include <lang/Array.h>
#include <lang/Hash.h>
#include <lang/Hashtable.h>
#include <lang/Object.h>
#include <lang/Ptr.h>
#include <lang/String.h>

namespace gr {
class Context;
}

namespace game {

class CompoSprite;
class Sprite;

// The registry of loaded 2D resources and sounds, each loaded once and kept under a short key: the
// file's base name (gfx/menu.dat and menu share the key menu), or for sounds the key given. One
// sprite registry maps every sprite and composite sprite name of every loaded sheet and composite
// set to its sprite; the set loaded last wins a name. Names and keys that are not held are no
// error: lookups answer null, 0, false or -1 and drawing draws nothing. Main thread only.
class Resources : public lang::Object, public SpriteProvider {
 public:
  // The value of the sprite registry. The sprite belongs to its sheet or composite set.
  struct SpriteEntry {
    enum Kind { KIND_NONE = 0, KIND_SPRITE = 1, KIND_COMPO_SPRITE = 2 };

    int kind = KIND_NONE;
    // Key of the sheet or composite set that entered the name.
    lang::String owner;
    // A Sprite for KIND_SPRITE, a CompoSprite for KIND_COMPO_SPRITE.
    lang::Object* sprite = nullptr;

    Sprite* asSprite() const;
    CompoSprite* asCompoSprite() const;
  };

  template <class T>
  using Map = lang::Hashtable<lang::String, lang::Ptr<T>, lang::Hash<lang::String> >;
  typedef lang::Hashtable<lang::String, SpriteEntry, lang::Hash<lang::String> > SpriteRegistry;

  // Nothing is drawn or loaded until asked; context is not owned.
  explicit Resources(gr::Context* context);
  ~Resources() override;

  // Folder that the file names of every create operation are relative to.
  void setPath(const lang::String& path);
  // Later 2D drawing of the context is clipped to rect.
  void setClipRect(const gr::Rect& rect);
  const gr::Rect& getClipRect() const { return m_clipRect; }

  // Each create answers the object now held under the name's key. Without reload a held key answers
  // what it holds and reads nothing; otherwise the file is read, and a failure propagates and
  // leaves the registry as it was.
  SpriteSheet* createSpriteSheet(const lang::String& name, bool reload);
  // Parts resolve through getSprite, so their sheets must be loaded first.
  CompoSpriteSet* createCompoSpriteSet(const lang::String& name, bool reload);
  IFont* createBitmapFont(const lang::String& name, bool reload);
  // The set is stored before its locale list is read, and no locale group is loaded: texts become
  // available after loadLocale.
  TextGroupSet* createTextGroupSet(const lang::String& name, bool reload);
  // This platform has no system fonts: always null, nothing is stored.
  IFont* createSystemFont(const lang::String& name, bool reload);
  // Streamed from its file when stream is true or the file is MP3, otherwise decoded into memory.
  // A clip already under key is stopped and replaced. Throws lang::Exception "Trying to create
  // audio but no audio output has been created" without an output; a sound the reader refuses
  // throws its message after the file's path ("PATH: Only RIFF/WAVE sounds ...").
  audio::AudioClip* createAudio(const lang::String& file, const lang::String& key, bool stream);

  // Release by name (reduced to its key); a key that is not held is ignored.
  void releaseSpriteSheet(const lang::String& name);
  void releaseCompoSpriteSet(const lang::String& name);
  // When it is the current font, no font is current any more.
  void releaseFont(const lang::String& name);
  void releaseTextGroupSet(const lang::String& name);

  SpriteSheet* getSpriteSheet(const lang::String& key) const;
  TextGroupSet* getTextGroupSet(const lang::String& key) const;
  // The sheet sprite registered under name; null for a composite sprite name.
  Sprite* getSprite(const lang::String& name) override;
  CompoSprite* getCompoSprite(const lang::String& name) const;
  // Of the sheet sprite or composite sprite registered under name; 0 when none is.
  int getSpriteWidth(const lang::String& name) const;
  int getSpriteHeight(const lang::String& name) const;
  int getSpritePivotX(const lang::String& name) const;
  int getSpritePivotY(const lang::String& name) const;
  const SpriteRegistry& getSpriteRegistry() const { return m_spriteRegistry; }

  void addSpritesToRegistry(SpriteSheet* sheet, const lang::String& owner);
  void addSpritesToRegistry(CompoSpriteSet* set, const lang::String& owner);
  // Removes by name every name the sheet or set defines, whoever entered it last.
  void removeSpritesFromRegistry(SpriteSheet* sheet);
  void removeSpritesFromRegistry(CompoSpriteSet* set);

  // At its own size; a composite sprite is always drawn at its own size.
  void drawSprite(const lang::String& name, float x, float y, Anchor anchor) const;
  void drawSprite(const lang::String& name, float x, float y, float width, float height, Anchor anchor) const;
  // Draws getString(set, id) in the current font.
  void drawString(const lang::String& set, const lang::String& id, float x, float y, Anchor anchor) const;

  // Sets the locale code getString reads; nothing is loaded.
  void useLocale(const lang::String& code);
  const lang::String& getLocale() const { return m_locale; }
  // Makes code the one loaded locale of the set under that key, if any.
  void loadLocale(const lang::String& set, const lang::String& code);
  // The id itself when no set is held under the key; otherwise the text of the current locale, whose
  // group must be loaded. Copy the text before the next call on the registry.
  const lang::String& getString(const lang::String& set, const lang::String& id) const;

  // A key that holds no font keeps the current one.
  void useFont(const lang::String& key);
  // Null when none is chosen, or the chosen one was released or reloaded since.
  IFont* getFont() const { return m_font; }
  const lang::String& getFontKey() const { return m_fontKey; }
  // The metrics of the current font; each throws lang::Exception "No font is set while trying to
  // ..." without one. The height is ascent plus descent.
  int getFontHeight() const;
  int getFontMaxAscending() const;
  int getFontMaxDescending() const;
  int getFontLeading() const;
  int getFontTracking() const;
  int getStringWidth(const lang::String& text, int begin, int count) const;

  // Releases the current output or input first, then makes a new one, not started.
  audio::AudioOutput* createAudioOutput(const audio::AudioConfiguration& config);
  audio::AudioInput* createAudioInput(const audio::AudioConfiguration& config);
  audio::AudioOutput* getAudioOutput() const { return m_audioOutput; }
  audio::AudioInput* getAudioInput() const { return m_audioInput; }
  // Start throws lang::Exception without an output or input; stop does nothing then.
  bool startAudioOutput();
  void stopAudioOutput();
  bool startAudioInput();
  void stopAudioInput();

  // The play handle, or -1 for a key without a clip or when the output refuses. Without an output,
  // playAudio, stopAudio and stopAllAudio throw lang::Exception whatever the key.
  int playAudio(const lang::String& key, float volume, bool loop, int track) const;
  void stopAudio(const lang::String& key) const;
  void stopAllAudio() const;
  bool isAudioPlaying(int handle) const;
  bool isAudioPlaying(const lang::String& key) const;
  void setMasterVolume(float volume);
  // 0 without an output.
  float getMasterVolume() const;

 private:
  gr::Context* m_context;
  gr::Rect m_clipRect;
  lang::Ptr<audio::AudioOutput> m_audioOutput;
  lang::Ptr<audio::AudioInput> m_audioInput;
  // One of m_fonts, or null.
  IFont* m_font;
  lang::String m_fontKey;
  io::PathName m_path;
  lang::String m_locale;
  Map<TextGroupSet> m_textGroupSets;
  Map<SpriteSheet> m_spriteSheets;
  Map<CompoSpriteSet> m_compoSpriteSets;
  // The sheets each composite set's parts belong to, held so that releasing or reloading a sheet
  // never leaves a loaded composite pointing at freed sprites.
  lang::Hashtable<lang::String, lang::Array<lang::Ptr<SpriteSheet> >, lang::Hash<lang::String> >
      m_compoSpriteSetSheets;
  Map<IFont> m_fonts;
  Map<audio::AudioClip> m_audioClips;
  SpriteRegistry m_spriteRegistry;

  static lang::String keyOf(const lang::String& name);
  lang::String fileOf(const lang::String& name) const;

  // Answers the object under the name's key, or stores and answers what read(file, key) makes.
  template <class T, class Read>
  T* load(Map<T>& map, const lang::String& name, bool reload, Read read);
  // Removes the key and its object from map, when held, after forget(object).
  template <class T, class Forget>
  void release(Map<T>& map, const lang::String& name, Forget forget);

  void forgetFont(IFont* font);
  lang::Ptr<audio::AudioClip> decodeClip(const lang::String& path, io::FileFormat format) const;
  static lang::Array<lang::Ptr<SpriteSheet> > sheetsOf(const CompoSpriteSet* set);

  IFont* requireFont(const char* message) const;
  audio::AudioOutput* requireOutput(const char* message) const;
  // measure(sprite) for the sheet sprite or composite sprite registered under name, else 0.
  template <class Measure>
  int measureSprite(const lang::String& name, Measure measure) const;
};

}  // namespace game

#endif
