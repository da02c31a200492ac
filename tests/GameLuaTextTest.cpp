// The language of the game's texts, chosen from the setting and the preferred languages, and texts
// broken into lines into clippedText.

#include "GameTestSupport.h"

#include <ve3d_writer.h>

#include <cstdlib>

namespace {

using gametest::GameFixture;

// A font whose letters are 10 wide, space and hyphen 5, the zero width space 0, and an emoji's
// two surrogate units 6 each; no tracking, so widths add up.
ve3dpack::FontData testFont() {
  ve3dpack::FontData font;
  font.image = "font.png";
  auto glyph = [](unsigned code, int width) {
    ve3dpack::GlyphRecord record;
    record.code = code;
    record.width = width;
    record.height = 10;
    return record;
  };
  for (unsigned c = 'a'; c <= 'z'; ++c) font.glyphs.push_back(glyph(c, 10));
  font.glyphs.push_back(glyph(0xE9, 10));  // é
  font.glyphs.push_back(glyph(' ', 5));
  font.glyphs.push_back(glyph('-', 5));
  font.glyphs.push_back(glyph(0x200B, 0));
  font.glyphs.push_back(glyph(0xD83D, 6));
  font.glyphs.push_back(glyph(0xDE00, 6));
  return font;
}

class GameLuaTextTest : public GameFixture {
 protected:
  void SetUp() override {
    setenv("LANGUAGE", "de:fr", 1);
    setenv("LANG", "de_DE.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
  }

  void writeAssets(const std::vector<std::string>& locales) {
    ve3dpack::TextTable texts;
    texts.locales = locales;
    texts.ids = {"greeting"};
    for (const std::string& locale : locales) texts.texts.push_back({"text of " + locale});
    writeBytes(data + "/localization/TEXTS_BASIC.dat", ve3dpack::textFile(texts));
    writeBytes(data + "/fonts/test.dat", ve3dpack::fontFile(testFont()));
    writeGameLogic(
        "function createStartUpAssets() _G.res.createAudioOutput(2, 16, 22050)\n"
        "  _G.res.createTextGroupSet('localization/TEXTS_BASIC.dat', false)\n"
        "  _G.res.createBitmapFont('fonts/test.dat', false) _G.res.useFont('test') end\n");
  }
  static void writeBytes(const std::string& path, const ve3dpack::Bytes& bytes) {
    gametest::writeFile(path, std::string(bytes.begin(), bytes.end()));
  }
  void setLocaleSetting(const char* value) {
    host::UserDefaults::standard().setString("locale", value);
    host::UserDefaults::standard().synchronize();
  }
  std::string locale() {
    run("currentLocale = _G.res.getLocale()");
    return scripts().getString("currentLocale").c_str();
  }

  // The lines clipText leaves, joined with '|', and the widest width.
  std::pair<std::string, float> clip(const std::string& text, float width) {
    run("clipText('none', '" + text + "', " + std::to_string(width) +
        ")\n"
        "local joined = {} for i, line in _G.ipairs(clippedText.lines) do joined[i] = line end\n"
        "clipped = _G.table.concat(joined, '|')");
    return {scripts().getString("clipped").c_str(),
            scripts().getTable("clippedText").getNumber("widestLine")};
  }
};

TEST_F(GameLuaTextTest, LocaleComesFromTheSettingOrThePreferredLanguages) {
  writeAssets({"en_EN", "fr_FR", "zh_CN"});
  start();
  EXPECT_EQ(locale(), "fr_FR");  // de_DE is not offered, fr_FR is
  run("greeting = _G.res.getString('TEXTS_BASIC', 'greeting')");
  EXPECT_STREQ(scripts().getString("greeting").c_str(), "text of fr_FR");

  const struct {
    const char* setting;
    const char* language;
    const char* locale;
  } cases[] = {
      {"auto", "de:fr", "fr_FR"}, {"AUTO", "de:fr", "en_EN"},   {"fr_FR", "de", "fr_FR"},
      {"it_IT", "fr", "en_EN"},   {"auto", "zh-Hans", "zh_CN"}, {"auto", "de:it", "en_EN"},
  };
  for (const auto& c : cases) {
    setLocaleSetting(c.setting);
    setenv("LANGUAGE", c.language, 1);
    run("getCurrentLocale()");
    EXPECT_EQ(locale(), c.locale) << c.setting << " " << c.language;
  }
}

// Fault mended: without the basic texts the default locale stays instead of a failure.
TEST_F(GameLuaTextTest, MissingBasicTextsKeepTheDefaultLocale) {
  writeGameLogic("");
  start();
  EXPECT_EQ(locale(), "en_EN");
  EXPECT_EQ(errorOf("getCurrentLocale()"), "");
}

TEST_F(GameLuaTextTest, ALocaleTheTextsDoNotHoldFailsAsTheTextSetDoes) {
  writeAssets({"fr_FR"});
  start();  // fr_FR from the preferred languages
  setLocaleSetting("de_DE");
  EXPECT_NE(errorOf("getCurrentLocale()"), "");
  EXPECT_EQ(locale(), "fr_FR");
}

TEST_F(GameLuaTextTest, ClippingBreaksAtSpacesHyphensAndLineFeeds) {
  writeAssets({"en_EN"});
  start();
  const struct {
    const char* text;
    float width;
    const char* lines;
    float widest;
  } cases[] = {
      {"", 10, "", 0},
      {"one two three", 80, "one two|three", 65},
      {"one two three", 200, "one two three", 120},
      {"well-known", 60, "well-|known", 50},
      {"a\\n\\nb", 100, "a||b", 10},
      {"abc \\ndef", 40, "abc |def", 35},
      {"abc \\ndef", 35, "abc|def", 30},
      {"one  two", 60, "one|two", 30},
      {"one\\226\\128\\139two", 40, "one|two", 30},  // zero width space
      {" abc", 40, " abc", 35},
      {" abc", 35, "|abc", 30},
      {"abcdefgh ij", 35, "abc|def|gh|ij", 30},  // a long word is cut after what fits
      {"\\195\\169t\\195\\169 \\195\\169t\\195\\169", 35, "\\195\\169t\\195\\169|\\195\\169t\\195\\169", 30},
  };
  for (const auto& c : cases) {
    run(std::string("expected = '") + c.lines + "'");
    const auto [lines, widest] = clip(c.text, c.width);
    EXPECT_EQ(lines, scripts().getString("expected").c_str()) << c.text << " in " << c.width;
    EXPECT_EQ(widest, c.widest) << c.text << " in " << c.width;
  }
}

// Fault mended: a line always takes at least one code point and never splits a surrogate pair,
// so a width narrower than one character still ends.
TEST_F(GameLuaTextTest, ClippingTakesWholeCodePointsAndAlwaysMovesOn) {
  writeAssets({"en_EN"});
  start();
  EXPECT_EQ(clip("ab", 5).first, "a|b");
  EXPECT_EQ(clip("ab", 0).first, "a|b");
  const std::string emoji = "\\240\\159\\152\\128";  // U+1F600, 12 wide
  run("expected = '" + emoji + "|" + emoji + "'");
  EXPECT_EQ(clip(emoji + emoji, 10).first, scripts().getString("expected").c_str());
  EXPECT_EQ(clip(emoji + emoji, 20).first, scripts().getString("expected").c_str());
}

TEST_F(GameLuaTextTest, WithoutAFontAFailedClipLeavesTheLastResult) {
  writeGameLogic("");
  start();
  run("clipText('none', '', 10)");
  EXPECT_EQ(scripts().getTable("clippedText").getNumber("widestLine"), 0.0f);
  EXPECT_EQ(scripts().getTable("clippedText").getTable("lines").size(), 0);
  EXPECT_NE(errorOf("clipText('none', 'abc', 10)"), "");
  EXPECT_EQ(scripts().getTable("clippedText").getTable("lines").size(), 0);
}

}  // namespace
