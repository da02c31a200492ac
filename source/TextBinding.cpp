// The language of the game's texts, and texts broken into lines that fit a width.

#include <TextBinding.h>

#include <game/Resources.h>
#include <game/TextGroupSet.h>
#include <lang/Debug.h>
#include <pf/common/AppSettings.h>
#include <pf/common/Locale.h>

#include <algorithm>
#include <vector>

namespace {

const char* const BASIC_TEXTS = "TEXTS_BASIC";
const char* const DEFAULT_LOCALE = "en_EN";
const char* const LOCALE_SETTING = "locale";

const unsigned short LINE_FEED = 0x000A;
const unsigned short SPACE = 0x0020;
const unsigned short HYPHEN = 0x002D;
const unsigned short ZERO_WIDTH_SPACE = 0x200B;

bool contains(const lang::Array<lang::String>& codes, const lang::String& code) {
  for (const lang::String& listed : codes) {
    if (listed == code) return true;
  }
  return false;
}

// Lays a text out in lines of at most a maximum width, measured in the current font. Positions are
// UTF-16 code units of the text, as the font measures them.
class LineBreaker {
 public:
  struct Line {
    int end;   // one past the line's last unit
    int next;  // where the next line begins
  };

  LineBreaker(const game::Resources& resources, const lang::String& text, float maxWidth)
      : m_resources(resources), m_text(text), m_maxWidth(maxWidth), m_units(text.length() + 1) {
    m_count = text.getUTF16(m_units.data(), int(m_units.size()));
  }

  int count() const { return m_count; }

  Line layOut(int lineStart) const {
    int pos = lineStart;
    int lineEnd = lineStart;
    int next = lineStart;
    bool placedWord = false;
    for (;;) {
      const int wordEnd = endOfWord(pos);
      if (!fits(lineStart, wordEnd)) return placedWord ? Line{lineEnd, next} : cutWord(lineStart);
      if (wordEnd == m_count) return {wordEnd, m_count};
      if (unit(wordEnd) == LINE_FEED) return {wordEnd, wordEnd};
      next = skipSeparators(wordEnd);
      if (next == m_count) return {wordEnd, m_count};
      lineEnd = wordEnd;
      pos = next;
      placedWord = true;
    }
  }

  int width(int begin, int end) const { return m_resources.getStringWidth(m_text, begin, end - begin); }

  lang::String textOf(int begin, int end) const {
    std::vector<short> line(m_units.begin() + begin, m_units.begin() + end);
    line.push_back(0);
    return lang::String::fromUTF16(line.data());
  }

  bool isLineFeed(int pos) const { return pos < m_count && unit(pos) == LINE_FEED; }

 private:
  const game::Resources& m_resources;
  const lang::String& m_text;
  const float m_maxWidth;
  std::vector<short> m_units;
  int m_count;

  unsigned short unit(int pos) const { return static_cast<unsigned short>(m_units[pos]); }
  bool isLowSurrogate(int pos) const { return pos < m_count && unit(pos) >= 0xDC00 && unit(pos) <= 0xDFFF; }

  bool fits(int begin, int end) const { return float(width(begin, end)) < m_maxWidth; }

  // A hyphen stays with the word it ends.
  int endOfWord(int pos) const {
    for (; pos < m_count; ++pos) {
      const unsigned short u = unit(pos);
      if (u == HYPHEN) return pos + 1;
      if (u == LINE_FEED || u == SPACE || u == ZERO_WIDTH_SPACE) return pos;
    }
    return m_count;
  }

  int skipSeparators(int pos) const {
    while (pos < m_count && (unit(pos) == SPACE || unit(pos) == ZERO_WIDTH_SPACE)) ++pos;
    return pos;
  }

  // A first word wider than the line is cut after its longest prefix that fits, on a code point
  // boundary; a line takes at least one code point, so that every line moves the text on.
  Line cutWord(int lineStart) const {
    int cut = lineStart;
    while (cut < m_count && fits(lineStart, cut + 1)) ++cut;
    if (isLowSurrogate(cut)) --cut;
    if (cut == lineStart && !isLineFeed(lineStart)) {
      cut = lineStart + 1;
      if (isLowSurrogate(cut)) ++cut;
    }
    return {cut, cut};
  }
};

}  // namespace

TextBinding::TextBinding(const Scripts& scripts, game::Resources& resources, pf::AppSettings& settings)
    : m_scripts(scripts),
      m_resources(resources),
      m_settings(settings),
      m_clippedTextTable(scripts.luaState()) {
  m_scripts.setTable("clippedText", m_clippedTextTable);
}

ScriptFunctionList TextBinding::scriptFunctions() {
  return {{"clipText", this, &TextBinding::clipText},
          {"getCurrentLocale", this, &TextBinding::getCurrentLocale}};
}

// Without the basic texts the default stays.
void TextBinding::getCurrentLocale() {
  lang::Array<lang::String> candidates;
  if (m_settings.isString(LOCALE_SETTING) && m_settings.getString(LOCALE_SETTING) != "auto") {
    candidates.add(m_settings.getString(LOCALE_SETTING));
  } else {
    candidates = lang::Ptr<pf::Locale>(new pf::Locale())->getPreferedLanguages();
  }
  lang::String chosen = DEFAULT_LOCALE;
  if (const game::TextGroupSet* basic = m_resources.getTextGroupSet(BASIC_TEXTS)) {
    for (const lang::String& candidate : candidates) {
      if (contains(basic->getLocales(), candidate)) {
        chosen = candidate;
        break;
      }
    }
  } else {
    lang::Debug::printf("Basic texts not loaded, keeping locale %s\n", DEFAULT_LOCALE);
  }
  m_resources.loadLocale(BASIC_TEXTS, chosen);
  m_resources.useLocale(chosen);
}

// The lines and the width of the widest go to clippedText only once the whole text is laid out.
void TextBinding::clipText(const lang::String& set, const lang::String& id, float maxWidth) {
  const lang::String text = m_resources.getString(set, id);
  const LineBreaker breaker(m_resources, text, maxWidth);
  lua::LuaTable lines(m_scripts.luaState());
  int widest = 0;
  int lineCount = 0;
  for (int lineStart = 0; lineStart < breaker.count();) {
    const LineBreaker::Line line = breaker.layOut(lineStart);
    widest = std::max(widest, breaker.width(lineStart, line.end));
    lines.setString(++lineCount, breaker.textOf(lineStart, line.end));
    lineStart = breaker.isLineFeed(line.next) ? line.next + 1 : line.next;
  }
  m_clippedTextTable.setNumber("widestLine", float(widest));
  m_clippedTextTable.setTable("lines", lines);
}
