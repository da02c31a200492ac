/*
 * Tests the script interface "res" by running Lua code against it and checking what comes out:
 * pixels on an offscreen surface, values left in script globals, error messages, or samples
 * captured from a loopback audio device. Each test first writes the resource files it needs into
 * the test folder, and the scripts then load them by name after setPath. ScriptRunner joins one
 * Lua state to one LuaResources; one fixture gives it a GL context, the other a recording 2D
 * context and a replaced audio device factory.
 */
#include <game/LuaResources.h>
#include <io/ByteArrayInputStream.h>
#include <lang/Throwable.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>

#include "AudioTestSupport.h"
#include "GlContextTest.h"
#include "Recording2DContext.h"
#include "ResourceTestSupport.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace resourcetest;

namespace {

const uint32_t BLACK = 0xFF000000;
const uint32_t RED = 0xFFFF0000;
const uint32_t GREEN = 0xFF00FF00;
const uint32_t WHITE = 0xFFFFFFFF;

struct Box {
  int x, y, width, height;
  uint32_t color;

  // Right and bottom edges are exclusive, so a box at 16 with width 8 covers 16 to 23 and
  // neighbouring boxes do not overlap.
  bool contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

// The colour of the last box holding the pixel, else black.
uint32_t colorAt(const std::vector<Box>& boxes, int x, int y) {
  uint32_t color = BLACK;
  for (const Box& box : boxes)
    if (box.contains(x, y)) color = box.color;
  return color;
}

// A PNG file beside the test's resource files.
void writeImage(const std::string& name, int width, int height, const std::vector<uint32_t>& pixels) {
  // writePng makes its file elsewhere and returns the path. Overwriting lets each test's setup
  // write the same name again.
  std::filesystem::copy_file(testimages::writePng(name, width, height, pixels), testFolder() + "/" + name,
                             std::filesystem::copy_options::overwrite_existing);
}

// The engine exception's message up to its call stack, or "" when run() throws none.
std::string errorOf(const std::function<void()>& run) {
  const std::string message = failureOf(run);
  // Without a line break find returns npos, and substr then yields the whole message.
  return message.substr(0, message.find('\n'));
}

// The script interface on a state of its own; the global folder names the test's resource folder.
struct ScriptRunner {
  // Declared before res, which is given its address: the state is built first and destroyed last.
  lua::LuaState state;
  game::LuaResources res;

  explicit ScriptRunner(gr::Context* context) : res(&state, context) {
    state.globals().setString("folder", testFolder().c_str());
  }

  void run(const std::string& code) {
    // Takes a pointer and length of the caller's string, which outlives the compile call.
    io::ByteArrayInputStream in(code.data(), static_cast<int>(code.size()));
    state.compile(&in, in.available(), "test", nullptr);
  }

  float number(const char* name) { return state.globals().getNumber(name); }
  std::string string(const char* name) { return state.globals().getString(name).c_str(); }
  bool boolean(const char* name) { return state.globals().getBoolean(name); }
};

// Scripts draw through res on an offscreen OpenGL ES surface. The sheet's image is 16 x 8: red on
// the left half, green on the right.
class LuaResourcesTest : public GlContextTest {
 protected:
  ScriptRunner script{context};

  LuaResourcesTest() {
    std::vector<uint32_t> pixels(16 * 8);
    // i % 16 is the column, so columns 0 to 7 are red and 8 to 15 green in each row.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = i % 16 < 8 ? RED : GREEN;
    writeImage("sheet.png", 16, 8, pixels);
    ve3dpack::SpriteSheetData sheet;
    sheet.image = "sheet.png";
    // Position and size in the image, then the pivot: green has its pivot at (2, 3), off centre,
    // so that a mix-up of pivot and centre or of the axes shows up.
    sheet.sprites = {{"red", 0, 0, 8, 8, 4, 4}, {"green", 8, 0, 8, 8, 2, 3}};
    writeTestFile("sheet.dat", ve3dpack::spriteSheetFile(sheet));
    // The part offsets place each part's own pivot relative to the composite's origin.
    writeTestFile("pair.dat", ve3dpack::compositesFile({{"pair", {{"red", 0, 0}, {"green", 10, -4}}}}));
    context->clear(BLACK, true, true, false);
    // The path comes first because the sheet is named without a folder.
    script.run("res.setPath(folder) res.createSpriteSheet('sheet.dat')");
  }

  testing::AssertionResult shows(const std::vector<Box>& boxes) {
    // The drawing is presented before any pixel is compared. Pixels outside the boxes must be
    // black, so stray drawing fails too.
    context->present();
    return screenShows([&](int x, int y) { return colorAt(boxes, x, y); });
  }
};

TEST_F(LuaResourcesTest, DrawSpriteTakesTheDotAndColonFormsAndAnchorDefaults) {
  script.run(
      "res.drawSprite('red', 20, 20)\n"                         // pivot on the point
      "res:drawSprite('green', 40, 20)\n"                       // the same called with a colon
      "res.drawSprite('green', 60, 20, 'TOP')\n"                // horizontal stays at the pivot
      "res:drawCompoSprite('red', 80, 20, 'LEFT', 'BOTTOM')\n"  // tokens in either order
      "res.drawSprite('green', 100, 20, 'TOP', 'LEFT', 16)\n"   // a size needs both numbers
      "res:drawSprite('red', 120, 20, 'TOP', 'LEFT', 16, 8)\n"  // stretched
      "res.drawSprite('nothing', 200, 20)\n");
  // Green at (40, 20) with pivot (2, 3) starts at (38, 17). With TOP alone its top is at 20 and x
  // stays 60 - 2 = 58. BOTTOM puts red's top at 20 - 8 = 12. The two open columns come last
  // because later boxes win.
  EXPECT_TRUE(shows({{16, 16, 8, 8, RED},
                     {38, 17, 8, 8, GREEN},
                     {58, 20, 8, 8, GREEN},
                     {80, 12, 8, 8, RED},
                     {100, 20, 8, 8, GREEN},
                     {120, 20, 16, 8, RED},
                     // Filtering meets the green half at both edges: the texture repeats.
                     {120, 20, 1, 8, ANY_COLOR},
                     {135, 20, 1, 8, ANY_COLOR}}));
}

// Composite sprites draw their parts, at their own size whatever size is asked for.
TEST_F(LuaResourcesTest, CompositeSpritesDrawTheirParts) {
  // With TOP and LEFT at (20, 40) the origin lies at (24, 47), pivot included: red starts at (20,
  // 43) and green at (24 + 8, 47 - 7) = (32, 40). Without anchors the origin is (50, 40) itself.
  script.run(
      "res.createCompoSpriteSet('pair.dat')\n"
      "res:drawCompoSprite('pair', 20, 40, 'TOP', 'LEFT', 100, 100)\n"
      "res.drawSprite('pair', 50, 40)");
  // The box spans red -4..4 and green 8..16 across, -4..4 and -7..1 down: pivot (4, 7).
  EXPECT_TRUE(
      shows({{20, 43, 8, 8, RED}, {32, 40, 8, 8, GREEN}, {46, 36, 8, 8, RED}, {58, 33, 8, 8, GREEN}}));
}

TEST_F(LuaResourcesTest, ClipRectangleCutsLaterDrawing) {
  script.run(
      "res.setClipRect(10.7, 0, 5.6, 20)\n"
      "res.drawSprite('red', 0, 0, 'TOP', 'LEFT', 40, 40)");
  // The right edge comes from the sum: 10.7 + 5.6 = 16.3 becomes 16. Cutting the width to 5 first
  // would give 15. The visible strip is therefore 6 wide.
  EXPECT_EQ(gr::Rect(10, 0, 16, 20), script.res.getResources()->getClipRect());
  EXPECT_TRUE(shows({{10, 0, 6, 20, RED}}));
}

// A white font: A is 4 x 6 on its baseline, B 3 x 8 with 2 below it; tracking 2.
TEST_F(LuaResourcesTest, DrawStringPlacesTextByItsTopLeftUnlessTold) {
  writeImage("font.png", 8, 8, std::vector<uint32_t>(64, WHITE));
  ve3dpack::FontData font;
  font.image = "font.png";
  font.tracking = 2;
  // The last number is the height above the baseline: 6 for both glyphs, which leaves 2 of B's 8
  // rows below.
  font.glyphs = {{'A', 0, 0, 4, 6, 6}, {'B', 4, 0, 3, 8, 6}};
  writeTestFile("font.dat", ve3dpack::fontFile(font));
  ve3dpack::TextTable texts;
  texts.locales = {"en_EN"};
  texts.ids = {"title"};
  texts.texts = {{"AB"}};
  writeTestFile("texts.dat", ve3dpack::textFile(texts));

  // The font has to be in use and the locale loaded before drawing. The group 'none' does not
  // exist, so the id 'A' is itself the text.
  script.run(
      "res.createBitmapFont('font.dat') res.useFont('font')\n"
      "res.createTextGroupSet('texts.dat') res.loadLocale('texts', 'en_EN')\n"
      "res.drawString('texts', 'title', 10, 50)\n"
      "res.drawString('texts', 'title', 100, 50, 'BASELINE', 'RIGHT')\n"
      "res.drawString('none', 'A', 200, 50, 'VCENTER')\n"
      "height, width = res.getFontHeight(), res.getStringWidth('AB')");
  EXPECT_EQ(8.0f, script.number("height"));
  // 4 + 2 + 3: tracking counts between glyphs, not after the last. RIGHT at 100 therefore starts
  // at 91, and BASELINE at 50 puts the top at 44.
  EXPECT_EQ(9.0f, script.number("width"));
  // VCENTER uses the font's height of 8, not A's 6, so the top is at 50 - 4 = 46.
  EXPECT_TRUE(shows({{10, 50, 4, 6, WHITE},
                     {16, 50, 3, 8, WHITE},
                     {91, 44, 4, 6, WHITE},
                     {97, 44, 3, 8, WHITE},
                     {200, 46, 4, 6, WHITE}}));
}

TEST_F(LuaResourcesTest, MeasuresAnswerAlikeWithADotOrAColon) {
  // measure returns two strings, the dot form's answers and the colon form's, so one comparison
  // covers three functions. Each join takes in all the values a function returns.
  script.run(
      "res.createCompoSpriteSet('pair.dat')\n"
      "local function join(...) return table.concat({...}, ' ') end\n"
      "function measure(name)\n"
      "  return join(res.getSpriteBounds(name)) .. ' ' .. join(res.getSpritePivot(name)) .. ' ' ..\n"
      "             join(res.getCompoSpriteBounds(name)),\n"
      "         join(res:getSpriteBounds(name)) .. ' ' .. join(res:getSpritePivot(name)) .. ' ' ..\n"
      "             join(res:getCompoSpriteBounds(name))\n"
      "end\n"
      "green, greenColon = measure('green')\n"
      "pair, pairColon = measure('pair')\n"
      "none = measure('none')\n"
      "local parts = res.getCompoSpriteData('pair')\n"
      "data = #parts .. ':' .. table.concat(parts[1], ',') .. ';' .. table.concat(parts[2], ',')\n"
      "notComposite = #res.getCompoSpriteData('red')");
  // Width, height, then the pivot, then the box around the pivot.
  EXPECT_EQ("8 8 2 3 -2 -3 6 5", script.string("green"));
  EXPECT_EQ(script.string("green"), script.string("greenColon"));
  // Across, -4 to 16 makes 20; down, -7 to 4 makes 11. The pivot is the distance from the box's
  // top left to the origin.
  EXPECT_EQ("20 11 4 7 -4 -7 16 4", script.string("pair"));
  EXPECT_EQ(script.string("pair"), script.string("pairColon"));
  // An unknown name measures as zeros and raises no error.
  EXPECT_EQ("0 0 0 0 0 0 0 0", script.string("none"));
  EXPECT_EQ("2:red,0,0;green,10,-4", script.string("data"));
  EXPECT_EQ(0.0f, script.number("notComposite"));
}

TEST_F(LuaResourcesTest, ArgumentsAreReadStrictlyAndErrorsReachTheScript) {
  // The cases count on a fresh fixture: no font in use and no audio output. An explicit nil for
  // the third argument of createAudio is refused, although the sound test may leave it out. Anchor
  // words are case-sensitive.
  const struct {
    const char* code;
    const char* message;
  } cases[] = {
      {"res:useFont('font')", "Excepted type STRING at stack position 1 but found TABLE"},
      {"res.createAudio('a.wav', 'key', nil)", "Excepted type BOOLEAN at stack position 3 but found NIL"},
      {"res.drawSprite('red', 1, 2, 'top')", "Invalid anchor: top"},
      {"res.drawSprite('red', 1, 2, 'TOP', 'LEFT', 5, 'x')",
       "Excepted type NUMBER at stack position 7 but found STRING"},
      {"res.drawString('none', 'A', 0, 0)", "No font is set while trying to draw string"},
      {"res.getStringWidth('x')", "No font is set while trying to get string width"},
      {"res.playAudio('hit')", "Trying to play audio clip but no audio output has been created"},
      {"res.isAudioPlaying('12')", "Excepted type NUMBER at stack position 1 but found STRING"},
      {"res.createSpriteSheet('absent.dat')", "Failed to open "},
  };
  for (const auto& c : cases) {
    const std::string message = errorOf([&] { script.run(c.code); });
    // Position 0 means the message starts with the expected text; what follows, such as the path
    // after "Failed to open ", is left open.
    EXPECT_EQ(0u, message.find(c.message)) << c.code << ": " << message;
  }
}

TEST_F(LuaResourcesTest, OptionalArgumentsTakeTheirDefaults) {
  game::Resources* resources = script.res.getResources();
  game::SpriteSheet* sheet = resources->getSpriteSheet("sheet");
  // Neither a string nor a number counts as true here, so the sheet already loaded stays. Only the
  // boolean in the later call makes a new object take its place.
  script.run("res.createSpriteSheet('sheet.dat', 'yes') res.createSpriteSheet('sheet.dat', 1)");
  EXPECT_EQ(sheet, resources->getSpriteSheet("sheet"));
  script.run("res.createSpriteSheet('sheet.dat', true)");
  EXPECT_NE(sheet, resources->getSpriteSheet("sheet"));

  script.run(
      "nothing, nilPlaying = res.isAudioPlaying(), res.isAudioPlaying(nil)\n"
      "trackVolume = res.getTrackVolume(0) res.setTrackVolume(0.5, 0)\n"
      "before = res.getLocale() res.useLocale('fi_FI') after = res.getLocale()\n"
      "text = res.getString('texts', 'hello')\n"
      "opened = res.openURL('javascript:alert(1)')\n"
      "res.createSystemFont('system.ttf') res.useFont('system')\n"
      "res.createAudioInput(1, 16, 8000) res.startAudioInput() res.stopAudioInput()");
  // Asking about no handle, or nil, answers false and raises no error; the track volume reads 0
  // while there is no audio output.
  EXPECT_FALSE(script.boolean("nothing"));
  EXPECT_FALSE(script.boolean("nilPlaying"));
  EXPECT_EQ(0.0f, script.number("trackVolume"));
  EXPECT_EQ("en_EN", script.string("before"));
  EXPECT_EQ("fi_FI", script.string("after"));
  // The group 'texts' was not loaded in this test, so the id comes back as the text.
  EXPECT_EQ("hello", script.string("text"));
  EXPECT_FALSE(script.boolean("opened"));
  // Using the system font leaves no current font here, while the audio input does exist after it
  // was stopped.
  EXPECT_EQ(nullptr, resources->getFont());
  EXPECT_NE(nullptr, resources->getAudioInput());
}

// Sound through res into an OpenAL loopback device: sample-exact after the output's queued silence.
class LuaResourcesSoundTest : public ::testing::Test {
 protected:
  lang::Ptr<audiotest::LoopbackDevice> device;
  // Replaces the way the output gets its device and keeps a reference to it, so the test can drive
  // and read the device. It stands before script, so it is in place before any script runs and is
  // removed after script is gone.
  audiotest::ScopedDeviceFactory factory{[this] {
    device = new audiotest::LoopbackDevice;
    return lang::Ptr<audio::OpenALDevice>(device.get());
  }};
  recording2d::Recording2DContext context;
  ScriptRunner script{&context};

  // A stereo ramp that shows any lost, repeated or swapped sample; never zero.
  static std::vector<int16_t> pattern(int frames) {
    std::vector<int16_t> samples;
    for (int i = 0; i < frames; ++i) {
      // Left runs from 1 to 30000 and right from -7 down to -20006, both within 16 bits. The first
      // frames are (1, -7) and (98, -38).
      samples.push_back(int16_t((i * 97) % 30000 + 1));
      samples.push_back(int16_t(-((i * 31) % 20000) - 7));
    }
    return samples;
  }
};

TEST_F(LuaResourcesSoundTest, WavPlaysThroughTheOutputWithDefaultArguments) {
  const std::vector<int16_t> samples = pattern(3000);
  // Two channels, 44100 Hz and 16 bits, the same as the output created below, so no conversion
  // changes the samples.
  const std::string wav = audiotest::riffWave(audiotest::chunk("fmt ", audiotest::fmtBody(1, 2, 44100, 16)) +
                                              audiotest::chunk("data", audiotest::pcm16(samples)));
  writeTestFile("pattern.wav", Bytes(wav.begin(), wav.end()));

  script.run(
      "res.setPath(folder)\n"
      "res.createAudioOutput(2, 16, 44100)\n"
      "res.createAudio('pattern.wav', 'hit', false)\n"
      "res.createAudio('pattern.wav', 'loop')\n"
      "res.startAudioOutput()\n"
      "missing = res.playAudio('missing')\n"
      "handle = res.playAudio('hit')\n"
      "playing = res.isAudioPlaying(handle) and res.isAudioPlaying('hit')\n"
      "res.setTrackVolume(0.5, 1) trackVolume = res.getTrackVolume(1)");
  // -1 stands for a clip that does not exist; real handles start at 0. isAudioPlaying takes either
  // the handle or the clip's name.
  EXPECT_EQ(-1.0f, script.number("missing"));
  EXPECT_LE(0.0f, script.number("handle"));
  EXPECT_TRUE(script.boolean("playing"));
  EXPECT_EQ(0.5f, script.number("trackVolume"));

  // More than the queued silence and the 3000 frames need, so the clip plays to its end in this
  // one step.
  device->allowFrames(32768);
  ASSERT_TRUE(device->awaitRendered());
  const std::vector<float> capture = device->capture();
  // The pattern has no zero in it, so the first nonzero value is its first sample.
  size_t start = 0;
  while (start < capture.size() && capture[start] == 0.0f) ++start;
  ASSERT_LE(start + samples.size(), capture.size());
  // Exact comparison works because division by 32768 loses nothing in a float. It also shows that
  // the clip played at full volume, untouched by the 0.5 set on track 1.
  for (size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(samples[i] / 32768.0f, capture[start + i]) << i;
  for (size_t i = start + samples.size(); i < capture.size(); ++i) ASSERT_EQ(0.0f, capture[i]) << i;

  // The clip has been rendered to its end, so its handle no longer plays. The looping one is
  // started by name, stopped by name and then checked by its handle.
  script.run(
      "ended = not res.isAudioPlaying(handle)\n"
      "looping = res.playAudio('loop', 0.5, true)\n"
      "loops = res.isAudioPlaying('loop')\n"
      "res.stopAudio('loop') stopped = not res.isAudioPlaying(looping)\n"
      "res.stopAllAudio() res.stopAudioOutput()");
  EXPECT_TRUE(script.boolean("ended"));
  EXPECT_TRUE(script.boolean("loops"));
  EXPECT_TRUE(script.boolean("stopped"));
}

}  // namespace
