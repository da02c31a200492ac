/*
 * Drives the resource registry from files on disk to recorded draw calls, texts and sounds. A test
 * writes small containers into its own folder, loads them through game::Resources, then looks
 * things up by key or name and releases or reloads them. What was drawn is read from the recording
 * context, what was refused from the failure message. The recurring questions are which load owns
 * a name, what stays usable after a release, and which calls need an earlier one such as useFont,
 * loadLocale or startAudioOutput. The sound tests extend the same fixture with WAV files.
 */
#include <audio/AudioClip.h>
#include <audio/common/AudioClipCursor.h>
#include <game/BitmapFont.h>
#include <game/CompoSprite.h>
#include <game/Resources.h>
#include <game/Sprite.h>

#include "AudioTestSupport.h"
#include "Recording2DContext.h"
#include "ResourceTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace resourcetest;
using game::Anchor;
using recording2d::Recording2DContext;

namespace {

// With this anchor the position passed to a draw is the top left corner of the sprite's box, not
// its pivot, which keeps expected coordinates simple.
const Anchor TOP_LEFT(Anchor::TOP, Anchor::LEFT);

// A sprite at the sheet's top left corner.
ve3dpack::SpriteRecord sprite(const std::string& name, int width = 20, int height = 10, int pivotX = 5,
                              int pivotY = 5) {
  // The two zeros are the position in the sheet. Sprites of one sheet may overlap here, as the
  // tests tell them apart by name and image.
  return {name, 0, 0, width, height, pivotX, pivotY};
}

// Each part is a sprite name followed by the x and y where that sprite's pivot goes.
ve3dpack::CompositeRecord composite(const std::string& name, std::vector<ve3dpack::PartRecord> parts) {
  ve3dpack::CompositeRecord record;
  record.name = name;
  record.parts = std::move(parts);
  return record;
}

// Used because loaded names start with the test folder, which differs between runs. The size is
// compared first, since the subtraction would wrap around for a text shorter than end.
bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A registry on a recording context whose files live in the test's own folder.
class ResourcesTest : public ::testing::Test {
 protected:
  // Must be declared before resources: members are destroyed in reverse order, and images held by
  // the registry point into this context.
  Recording2DContext context;
  game::Resources resources{&context};

  // File names given to resources are looked up below this folder, so the tests can use short
  // relative ones.
  ResourcesTest() { resources.setPath(testFolder().c_str()); }

  // name may lie in a subfolder of the test's folder.
  static std::string writeFile(const std::string& name, const Bytes& bytes) {
    // Does nothing for folders that already exist, so a file can be written again under the same
    // name to prepare a reload.
    std::filesystem::create_directories(std::filesystem::path(testFolder() + "/" + name).parent_path());
    return writeTestFile(name, bytes);
  }

  static void writeSheet(const std::string& name, const std::string& image,
                         std::vector<ve3dpack::SpriteRecord> sprites) {
    // The image needs no file on disk, because the recording context makes one for whatever name
    // it is asked for.
    ve3dpack::SpriteSheetData sheet;
    sheet.image = image;
    sheet.sprites = std::move(sprites);
    writeFile(name, ve3dpack::spriteSheetFile(sheet));
  }

  static void writeComposites(const std::string& name,
                              const std::vector<ve3dpack::CompositeRecord>& records) {
    writeFile(name, ve3dpack::compositesFile(records));
  }

  // Glyphs A (10 x 12, baseline 10) and g (8 x 14, baseline 8), tracking 2.
  static void writeFont(const std::string& name) {
    ve3dpack::FontData font;
    font.image = "font.png";
    font.tracking = 2;
    font.leading = 3;
    // Code, x, y, width, height and baseline. A reaches 10 above the baseline and 2 below it, g 8
    // above and 6 below.
    font.glyphs = {{'A', 0, 0, 10, 12, 10}, {'g', 10, 0, 8, 14, 8}};
    writeFile(name, ve3dpack::fontFile(font));
  }

  static void writeTexts(const std::string& name) {
    ve3dpack::TextTable table;
    table.locales = {"en_EN", "fi_FI"};
    table.ids = {"hello", "word"};
    // One row per locale and one column per id: in fi_FI "hello" is "Hei" and "word" is "gA".
    table.texts = {{"Hello", "AAg"}, {"Hei", "gA"}};
    writeFile(name, ve3dpack::textFile(table));
  }

  // The images of the draw calls that draw() makes, in order.
  std::vector<std::string> imagesDrawnBy(const std::function<void()>& draw) {
    // Cleared before and not after the call, so a test can go on to inspect the positions and
    // sizes of these calls in context.draws.
    context.draws.clear();
    draw();
    std::vector<std::string> images;
    for (const recording2d::DrawCall& call : context.draws) images.push_back(call.image);
    return images;
  }

  // An empty result means that the name is not registered, since drawing an unknown name is not an
  // error.
  std::vector<std::string> imagesOf(const char* name) {
    return imagesDrawnBy([&] { resources.drawSprite(name, 0, 0, TOP_LEFT); });
  }
};

// A container named like an image still has the key of its base name.
TEST_F(ResourcesTest, OneKeyPerBaseNameAndReloadReplaces) {
  // Both paths reduce to the key "menu", as folder and extension are dropped.
  writeSheet("gfx/menu.dat", "one.png", {sprite("button")});
  writeSheet("other/menu.png", "two.png", {sprite("other")});

  game::SpriteSheet* first = resources.createSpriteSheet("gfx/menu.dat", false);
  // Without the reload flag a held key is answered as it is: the second file is not read, and no
  // second image is created.
  EXPECT_EQ(first, resources.createSpriteSheet("other/menu.png", false));
  EXPECT_EQ(1u, context.createdImages.size());
  EXPECT_EQ(first, resources.getSpriteSheet("menu"));

  // The flag forces the load, and the new sheet takes over the key. From here on first serves only
  // as an address to compare.
  game::SpriteSheet* second = resources.createSpriteSheet("other/menu.png", true);
  EXPECT_NE(first, second);
  // The image name in a sheet is resolved against the folder of the sheet file, here "other".
  EXPECT_TRUE(endsWith(context.createdImages.back(), "/other/two.png"));
  EXPECT_EQ(second, resources.getSpriteSheet("menu"));
  // Sprite names of the replaced sheet disappear with it instead of lingering beside the new ones.
  EXPECT_EQ(nullptr, resources.getSprite("button"));
  EXPECT_NE(nullptr, resources.getSprite("other"));

  // A failed reload leaves everything as it was.
  EXPECT_TRUE(endsWith(failureOf([&] { resources.createSpriteSheet("gfx/missing/menu.dat", true); }),
                       "gfx/missing/menu.dat"));
  // The missing file shares the key "menu". The held sheet must therefore survive until the new
  // one has been read.
  EXPECT_EQ(second, resources.getSpriteSheet("menu"));
  EXPECT_NE(nullptr, resources.getSprite("other"));

  writeSheet("a.b.c", "three.png", {});
  game::SpriteSheet* dotted = resources.createSpriteSheet("a.b.c", false);
  // Only the last extension is cut off, so "a.b.c" is held as "a.b".
  EXPECT_EQ(dotted, resources.getSpriteSheet("a.b"));
}

TEST_F(ResourcesTest, LastLoadWinsASpriteNameAndReleaseRemovesItByName) {
  // Both sheets define "button", and "solo" exists only in the first.
  writeSheet("one.dat", "one.png", {sprite("button"), sprite("solo")});
  writeSheet("two.dat", "two.png", {sprite("button")});
  resources.createSpriteSheet("one.dat", false);
  game::SpriteSheet* two = resources.createSpriteSheet("two.dat", false);

  ASSERT_EQ(1u, imagesOf("button").size());
  EXPECT_TRUE(endsWith(imagesOf("button")[0], "/two.png"));
  EXPECT_EQ(two, resources.getSprite("button")->getSheet());
  // Each registry entry remembers the key of the set that entered it last.
  EXPECT_EQ("two", std::string(resources.getSpriteRegistry().get("button").owner.c_str()));

  // Release reduces its argument to a key like create does, so another folder and extension still
  // reach "one".
  resources.releaseSpriteSheet("gfx/one.png");
  EXPECT_EQ(nullptr, resources.getSpriteSheet("one"));
  // The entry came from sheet two, yet releasing one removes it, because names are taken out
  // without asking who owns them.
  EXPECT_TRUE(imagesOf("button").empty());
  EXPECT_TRUE(imagesOf("solo").empty());
  // Only the registry's entry is gone. The sheet itself still has its sprite.
  EXPECT_NE(nullptr, two->getSprite("button"));

  // An unknown key changes nothing for the others.
  resources.releaseSpriteSheet("never-loaded");
  EXPECT_EQ(two, resources.getSpriteSheet("two"));
}

TEST_F(ResourcesTest, CompositeAndSheetSpritesShareOneNameSpace) {
  writeSheet("parts.dat", "parts.png", {sprite("wheel"), sprite("flag")});
  // The composite "flag" has the same name as a sprite of the sheet, and its set is loaded later.
  writeComposites("car.dat", {composite("car", {{"wheel", 0, 0}, {"wheel", 30, -12}}),
                              composite("flag", {{"wheel", 0, 0}})});
  writeComposites("more.dat", {composite("banner", {{"flag", 0, 0}})});
  resources.createSpriteSheet("parts.dat", false);
  resources.createCompoSpriteSet("car.dat", false);

  // Each getter answers only for its own kind, so the name finds the composite and no longer the
  // sprite.
  EXPECT_EQ(nullptr, resources.getSprite("flag"));
  EXPECT_NE(nullptr, resources.getCompoSprite("flag"));
  EXPECT_EQ(nullptr, resources.getCompoSprite("wheel"));
  const std::string file = testFolder() + "/more.dat";
  // A part has to be a sheet sprite. "flag" is a composite by now, so the set that uses it as a
  // part does not load, and nothing of it is registered.
  EXPECT_EQ("Sprite \"flag\" not loaded while loading " + file,
            failureOf([&] { resources.createCompoSpriteSet("more.dat", false); }));
  EXPECT_EQ(nullptr, resources.getCompoSprite("banner"));

  // A wheel covers -5 to 15 across and -5 to 5 down around its pivot. The second, at (30, -12),
  // covers 25 to 45 and -17 to -7. Together that is -5 to 45 and -17 to 5: 50 x 22, with the pivot
  // 5 from the left and 17 from the top.
  EXPECT_EQ(50, resources.getSpriteWidth("car"));
  EXPECT_EQ(22, resources.getSpriteHeight("car"));
  EXPECT_EQ(5, resources.getSpritePivotX("car"));
  EXPECT_EQ(17, resources.getSpritePivotY("car"));

  // A composite ignores a size: both parts at their own 20 x 10.
  context.draws.clear();
  resources.drawSprite("car", 100, 100, 80, 80, TOP_LEFT);
  ASSERT_EQ(2u, context.draws.size());
  EXPECT_EQ(20.0f, context.draws[1].width);
  // The top left corner at (100, 100) puts the composite's pivot at (105, 117). The second wheel
  // starts 25 right of it and 17 above, at (130, 100).
  EXPECT_EQ(130.0f, context.draws[1].x);
  EXPECT_EQ(100.0f, context.draws[1].y);

  // The sheet loaded again wins its name back.
  resources.createSpriteSheet("parts.dat", true);
  EXPECT_NE(nullptr, resources.getSprite("flag"));
  EXPECT_EQ(nullptr, resources.getCompoSprite("flag"));
  resources.releaseCompoSpriteSet("car");
  EXPECT_EQ(nullptr, resources.getCompoSprite("car"));
  EXPECT_EQ(nullptr, resources.getSprite("flag"));  // removed by name, whoever entered it
}

// Composites point at sprites of their sheets: the registry keeps those sheets alive for them.
TEST_F(ResourcesTest, CompositesKeepDrawingAfterTheirSheetIsReleasedOrReloaded) {
  writeSheet("parts.dat", "old.png", {sprite("wheel")});
  writeComposites("car.dat", {composite("car", {{"wheel", 0, 0}})});
  resources.createSpriteSheet("parts.dat", false);
  resources.createCompoSpriteSet("car.dat", false);

  // Takes the name "wheel" out of the registry; the composite does not look it up again when it
  // draws.
  resources.releaseSpriteSheet("parts");
  EXPECT_EQ(0, resources.getSpriteWidth("wheel"));
  ASSERT_EQ(1u, imagesOf("car").size());
  EXPECT_TRUE(endsWith(imagesOf("car")[0], "/old.png"));

  // Loaded again, the set resolves the sheet that is registered now.
  writeSheet("parts.dat", "new.png", {sprite("wheel")});
  // No reload flag is needed, since the release freed the key. The composite set below is still
  // held and does need it.
  resources.createSpriteSheet("parts.dat", false);
  resources.createCompoSpriteSet("car.dat", true);
  EXPECT_TRUE(endsWith(imagesOf("car").at(0), "/new.png"));

  writeSheet("parts.dat", "newer.png", {sprite("wheel", 4, 4, 0, 0)});
  // The sheet is reloaded this time, but not the composite set.
  resources.createSpriteSheet("parts.dat", true);
  EXPECT_TRUE(endsWith(imagesOf("wheel").at(0), "/newer.png"));
  // The name "wheel" already leads to the new sheet, while the composite stays with the sprite it
  // resolved when it was loaded.
  EXPECT_TRUE(endsWith(imagesOf("car").at(0), "/new.png"));
  // Reads the calls left by the line above, so the two must stay together. The width of 20 is that
  // of the earlier sprite; the new one is 4 wide.
  EXPECT_EQ(20.0f, context.draws.at(0).width);
}

TEST_F(ResourcesTest, NamesAndKeysNotHeldAreNoError) {
  EXPECT_EQ(0, resources.getSpriteWidth("nothing"));
  EXPECT_EQ(0, resources.getSpritePivotY("nothing"));
  EXPECT_TRUE(imagesOf("nothing").empty());
  EXPECT_EQ(nullptr, resources.createSystemFont("system.ttf", true));
  resources.useFont("system");
  // Choosing a key that holds no font is accepted, and there is still no current font.
  EXPECT_EQ(nullptr, resources.getFont());
  resources.releaseCompoSpriteSet("nothing");
  resources.releaseFont("nothing");
  resources.releaseTextGroupSet("nothing");
  resources.loadLocale("nothing", "en_EN");
  // With no text set under the key, the id comes back as the text.
  EXPECT_EQ("hello", std::string(resources.getString("nothing", "hello").c_str()));
  // The clip before any was set is a rectangle far larger than the screen.
  EXPECT_EQ(gr::Rect(-10000, -10000, 10000, 10000), resources.getClipRect());

  resources.setClipRect(gr::Rect(1, 2, 3, 4));
  // The rectangle arrives through the render state, which is why the context's own clipRect is not
  // what is checked.
  EXPECT_EQ(gr::Rect(1, 2, 3, 4), context.getRenderState2D().clip);
}

TEST_F(ResourcesTest, TextsComeFromTheCurrentLocaleOnceItIsLoaded) {
  writeTexts("lang/texts.dat");
  game::TextGroupSet* texts = resources.createTextGroupSet("lang/texts.dat", false);
  // The list of locales is available right after the load, but the texts need loadLocale.
  ASSERT_EQ(2, texts->getLocales().size());
  EXPECT_EQ("en_EN", std::string(resources.getLocale().c_str()));
  const std::string notLoaded = "Trying to get TextGroup for language which is not loaded. Language: ";
  // A set that is held without texts for the current locale is an error, unlike a set that is not
  // held at all.
  EXPECT_EQ(notLoaded + "\"en_EN\"", failureOf([&] { resources.getString("texts", "hello"); }));

  resources.loadLocale("texts", "en_EN");
  EXPECT_EQ("Hello", std::string(resources.getString("texts", "hello").c_str()));
  // An id missing from a loaded locale falls back to the id itself.
  EXPECT_EQ("missing", std::string(resources.getString("texts", "missing").c_str()));

  // Only switches the current locale. It does not load the texts that go with it.
  resources.useLocale("fi_FI");
  EXPECT_EQ(notLoaded + "\"fi_FI\"", failureOf([&] { resources.getString("texts", "hello"); }));
  resources.loadLocale("texts", "fi_FI");
  EXPECT_EQ("Hei", std::string(resources.getString("texts", "hello").c_str()));
  resources.useLocale("en_EN");
  // en_EN was loaded earlier, but loading fi_FI took its place: a set holds the texts of one
  // locale at a time.
  EXPECT_EQ(notLoaded + "\"en_EN\"", failureOf([&] { resources.getString("texts", "hello"); }));

  // The reload gives a new set with its locale list but no texts, so fi_FI has to be loaded again
  // although the old set had it.
  EXPECT_NE(texts, resources.createTextGroupSet("lang/texts.dat", true));
  resources.useLocale("fi_FI");
  EXPECT_EQ(notLoaded + "\"fi_FI\"", failureOf([&] { resources.getString("texts", "hello"); }));

  resources.releaseTextGroupSet("texts");
  EXPECT_EQ(nullptr, resources.getTextGroupSet("texts"));
}

// A set whose locale list cannot be read stays held, without locales.
TEST_F(ResourcesTest, TextSetWhoseLocalesFailToLoadStaysHeld) {
  EXPECT_NE("", failureOf([&] { resources.createTextGroupSet("absent.dat", false); }));
  game::TextGroupSet* held = resources.getTextGroupSet("absent");
  ASSERT_NE(nullptr, held);
  EXPECT_EQ(0, held->getLocales().size());
  // The second call finds the key held and returns the same empty set without reporting the
  // missing file again.
  EXPECT_EQ(held, resources.createTextGroupSet("absent.dat", false));
}

TEST_F(ResourcesTest, FontCallsNeedACurrentFont) {
  // Pairs each call with its full message. The lambdas run later, once for every state in which
  // there must be no current font.
  const struct {
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {[&] { resources.drawString("texts", "hello", 0, 0, TOP_LEFT); },
       "No font is set while trying to draw string"},
      {[&] { resources.getFontHeight(); }, "No font is set while trying to get font height!"},
      {[&] { resources.getFontMaxAscending(); }, "No font is set while trying to get font max ascending"},
      {[&] { resources.getFontMaxDescending(); }, "No font is set while trying to get font max descending"},
      {[&] { resources.getFontLeading(); }, "No font is set while trying to get font leading"},
      {[&] { resources.getFontTracking(); }, "No font is set while trying to get font tracking"},
      {[&] { resources.getStringWidth("A", 0, 1); }, "No font is set while trying to get string width"},
  };
  const auto expectNoFont = [&](const char* when) {
    for (const auto& c : cases) EXPECT_EQ(c.message, failureOf(c.call)) << when;
  };
  expectNoFont("before any font");

  writeFont("font.dat");
  resources.createBitmapFont("font.dat", false);
  resources.useFont("font");
  // The key is again taken from the base name, so this path releases "font".
  resources.releaseFont("fonts/font.png");
  expectNoFont("after the font was released");

  resources.createBitmapFont("font.dat", false);
  resources.useFont("font");
  ASSERT_NE(nullptr, resources.getFont());
  // Reloading the font in use does not carry the choice over to its replacement, so useFont has to
  // follow a reload.
  resources.createBitmapFont("font.dat", true);
  expectNoFont("after the font was reloaded");
}

TEST_F(ResourcesTest, CurrentFontMeasuresAndDraws) {
  writeFont("font.dat");
  game::IFont* font = resources.createBitmapFont("font.dat", false);
  resources.useFont("font");
  // An unknown key leaves the current font in place.
  resources.useFont("not-a-font");
  EXPECT_EQ(font, resources.getFont());
  // The highest rise above the baseline, 10 from A, plus the deepest drop below it, 6 from g (14 -
  // 8). That is more than the height of either glyph.
  EXPECT_EQ(16, resources.getFontHeight());
  EXPECT_EQ(10, resources.getFontMaxAscending());
  EXPECT_EQ(6, resources.getFontMaxDescending());
  EXPECT_EQ(3, resources.getFontLeading());
  EXPECT_EQ(2, resources.getFontTracking());
  // 10 + 2 + 10 + 2 + 8: tracking goes between glyphs and not after the last. INT_MAX simply runs
  // to the end of the string.
  EXPECT_EQ(32, resources.getStringWidth("AAg", 0, INT_MAX));

  // No text set under the key: the id itself is drawn, from the top left.
  EXPECT_EQ(3u, imagesDrawnBy([&] { resources.drawString("texts", "AAg", 100, 50, TOP_LEFT); }).size());
  // The second A starts after the first one's width and the tracking: 100 + 10 + 2.
  EXPECT_EQ(112.0f, context.draws[1].x);
  EXPECT_EQ(50.0f, context.draws[1].y);

  resources.releaseFont("font");
  EXPECT_EQ(nullptr, resources.getFont());
  // The key outlives the font, so getFontKey does not prove that a font is present.
  EXPECT_EQ("font", std::string(resources.getFontKey().c_str()));
}

TEST_F(ResourcesTest, SoundNeedsAnOutput) {
  // These calls fail outright without an output or input.
  const struct {
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {[&] { resources.createAudio("tone.wav", "tone", false); },
       "Trying to create audio but no audio output has been created"},
      {[&] { resources.playAudio("tone", 1, false, 0); },
       "Trying to play audio clip but no audio output has been created"},
      {[&] { resources.stopAudio("tone"); },
       "Trying to stop audio clip but no audio output has been created"},
      {[&] { resources.stopAllAudio(); },
       "Trying to stop all audio clips but no audio output has been created"},
      {[&] { resources.startAudioOutput(); },
       "Trying to start audio output but no audio output has been created"},
      {[&] { resources.startAudioInput(); },
       "Trying to start audio input but no audio input has been created"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.message, failureOf(c.call));
  // Questions and shutdown calls are tolerated without an output: they answer false, 0 or null, or
  // do nothing.
  EXPECT_FALSE(resources.isAudioPlaying(0));
  EXPECT_FALSE(resources.isAudioPlaying("tone"));
  EXPECT_EQ(0.0f, resources.getMasterVolume());
  resources.setMasterVolume(0.5f);
  resources.stopAudioOutput();
  resources.stopAudioInput();
  EXPECT_EQ(nullptr, resources.getAudioOutput());
}

class ResourcesSoundTest : public ResourcesTest {
 protected:
  // 16-bit stereo frames whose samples are all value.
  static std::string wavFile(const std::string& name, int frames, int16_t value = 1000) {
    // Two samples per frame, one for each channel, so a frame takes 4 bytes.
    const std::string samples = audiotest::pcm16(std::vector<int16_t>(size_t(frames) * 2, value));
    return writeWav(name, audiotest::chunk("data", samples));
  }

  static std::string writeWav(const std::string& name, const std::string& chunks) {
    const std::string wav =
        audiotest::riffWave(audiotest::chunk("fmt ", audiotest::fmtBody(1, 2, 44100, 16)) + chunks);
    return writeFile(name, Bytes(wav.begin(), wav.end()));
  }

  // Up to bytes of the clip's sample data from byte offset from.
  static std::vector<uint8_t> dataOf(audio::AudioClip* clip, int bytes, int from = 0) {
    std::vector<uint8_t> data(static_cast<size_t>(bytes));
    lang::Ptr<audio::AudioClipCursor> cursor = new audio::AudioClipCursor;
    cursor->setPosition(from);
    // Shrinks the buffer to the count that getData reports, so an empty result means that nothing
    // could be read from that position.
    data.resize(size_t(clip->getData(data.data(), bytes, cursor)));
    return data;
  }
};

TEST_F(ResourcesSoundTest, ClipsPlayAndStopByKey) {
  wavFile("tone.wav", 100);
  resources.createAudioOutput({2, 16, 44100});
  resources.createAudio("tone.wav", "tone", false);
  EXPECT_EQ(-1, resources.playAudio("tone", 1.0f, true, 0));  // not started
  EXPECT_TRUE(resources.startAudioOutput());
  // An unknown key gives the same -1 as a stopped output and raises no error.
  EXPECT_EQ(-1, resources.playAudio("no-such-key", 1.0f, true, 0));

  const int handle = resources.playAudio("tone", 1.0f, true, 2);
  // Zero is a valid handle; only a negative number means that nothing plays.
  EXPECT_LE(0, handle);
  EXPECT_TRUE(resources.isAudioPlaying(handle));
  EXPECT_TRUE(resources.isAudioPlaying("tone"));
  // Stopping by key ends the play that the handle refers to, although the handle itself is not
  // passed.
  resources.stopAudio("tone");
  EXPECT_FALSE(resources.isAudioPlaying(handle));

  // A second clip under the key stops the first one's plays.
  const int again = resources.playAudio("tone", 1.0f, true, 0);
  resources.createAudio("tone.wav", "tone", true);
  EXPECT_FALSE(resources.isAudioPlaying(again));
  EXPECT_FALSE(resources.isAudioPlaying("tone"));

  resources.setMasterVolume(0.25f);
  // 0.25 is exact in binary, so the comparison needs no tolerance.
  EXPECT_EQ(0.25f, resources.getMasterVolume());
  // A new output starts out stopped, its master volume never set.
  resources.createAudioOutput({1, 8, 22050});
  // The volume set above belonged to the previous output. This -1 differs from the 0 reported when
  // there is no output at all.
  EXPECT_EQ(-1.0f, resources.getMasterVolume());
  // The clip is still known by its key, but the new output has not been started.
  EXPECT_EQ(-1, resources.playAudio("tone", 1.0f, false, 0));
}

// A sound the reader refuses is named, streamed or decoded; a file that cannot be read names itself.
TEST_F(ResourcesSoundTest, SoundsThatDoNotLoadNameTheirFile) {
  resources.createAudioOutput({2, 16, 44100});
  // RIFX marks the big-endian sibling of RIFF. The size of 4 covers just the word "WAVE", so the
  // marker is what makes the reader refuse.
  const std::string notWav = "RIFX" + audiotest::le32(4) + "WAVE";
  const std::string path = writeFile("sounds/bad.wav", Bytes(notWav.begin(), notWav.end()));
  // Opening for streaming has to check the header at once too, not first when the clip plays.
  for (bool stream : {false, true}) {
    EXPECT_EQ(path + ": Only RIFF/WAVE sounds are currently supported",
              failureOf([&] { resources.createAudio("sounds/bad.wav", "bad", stream); }))
        << stream;
  }
  const std::string missing =
      failureOf([&] { resources.createAudio("sounds/missing.wav", "missing", false); });
  // Searching backwards from position 0 can match only at the start, which makes this a test for
  // the beginning of the message.
  EXPECT_EQ(0u, missing.rfind("Failed to open ", 0)) << missing;
  EXPECT_TRUE(endsWith(missing, "sounds/missing.wav")) << missing;
}

// Writers that stream leave the data size at its maximum; the clip holds the bytes that are there.
TEST_F(ResourcesSoundTest, InMemoryClipHoldsOnlyTheBytesTheFileHas) {
  const std::string samples = audiotest::pcm16({1, 2, 3, 4, 5, 6});
  // The chunk header is put together by hand so that its size can differ from the 12 bytes of
  // samples behind it.
  writeWav("endless.wav", "data" + audiotest::le32(0x7FFFFFF0u) + samples);
  resources.createAudioOutput({2, 16, 44100});
  audio::AudioClip* clip = resources.createAudio("endless.wav", "endless", false);
  EXPECT_EQ(int(samples.size()), clip->dataSize());
  // Asks for 16 bytes more than the clip holds, to show that reading stops at its end.
  const std::vector<uint8_t> data = dataOf(clip, clip->dataSize() + 16);
  EXPECT_EQ(samples, std::string(data.begin(), data.end()));

  // The opposite lie: less declared than there is, and the declared count is what plays.
  writeWav("short.wav", "data" + audiotest::le32(4) + samples);
  // Four bytes are one stereo frame; the remaining 8 bytes of the file are not part of the clip.
  EXPECT_EQ(4, resources.createAudio("short.wav", "short", false)->dataSize());
}

// The decoded clip keeps its own copy; the streamed one reads the file as it plays.
TEST_F(ResourcesSoundTest, StreamedClipsReadTheirFileAndDecodedOnesDoNot) {
  // 20000 frames of 4 bytes make 80000 bytes, so the offset of 60000 used below lies well inside
  // the sound.
  const std::string path = wavFile("tone.wav", 20000);
  resources.createAudioOutput({2, 16, 44100});
  // Two keys for one file, so that the second clip does not replace the first.
  audio::AudioClip* streamed = resources.createAudio("tone.wav", "streamed", true);
  audio::AudioClip* decoded = resources.createAudio("tone.wav", "decoded", false);
  // Empties the file while both clips exist. Doing it before they are created would make the load
  // itself fail.
  std::ofstream(path, std::ios::binary | std::ios::trunc).close();
  // Far enough in that the file stream has not read that part ahead.
  EXPECT_TRUE(dataOf(streamed, 200, 60000).empty());
  EXPECT_EQ(200u, dataOf(decoded, 200, 60000).size());
}

}  // namespace
