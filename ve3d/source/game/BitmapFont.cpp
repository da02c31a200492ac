/*
 * Loads a font, made of one sheet image and a table from UTF-16 unit to glyph sprite, and measures
 * and draws text with it. The constructor has readFont read the font data, which calls readGlyph
 * once per glyph; the calls that take a string convert it to UTF-16, clip the range and then work
 * on units. A unit without a glyph draws nothing and adds no glyph width. The table points at
 * sprites made by the sheet, so both are replaced together, table first.
 */
#include <game/BitmapFont.h>

#include <game/ResourceContainer.h>
#include <game/Sprite.h>
#include <gr/Context.h>
#include <io/PathName.h>
#include <lang/OutOfMemoryException.h>
#include <lang/TempBuffer.h>
#include <lang/UTFConverter.h>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace game {

namespace {

const int WHOLE_TEXT = INT_MAX;

// Bytes for the UTF-16 copy of text: at most one unit per UTF-8 byte, plus the terminating zero.
int utf16BufferBytes(const lang::String& text) {
  // Computed in 64 bits because the product can pass INT_MAX: a text of 2^30 - 1 bytes already
  // needs 2^31.
  long long bytes = (static_cast<long long>(text.length()) + 1) * static_cast<long long>(sizeof(short));
  if (bytes > INT_MAX) lang::throw_OutOfMemoryException();
  return static_cast<int>(bytes);
}

// A text as UTF-16 units in scratch memory for the duration of a call.
class Utf16Text {
 public:
  explicit Utf16Text(const lang::String& text) : m_buffer(utf16BufferBytes(text)) {
    m_count = text.getUTF16(reinterpret_cast<short*>(m_buffer.data()), text.length() + 1);
  }

  unsigned short* units() const { return reinterpret_cast<unsigned short*>(m_buffer.data()); }
  int count() const { return m_count; }

  // Clips [begin, begin + count) to the text as measuring and drawing do: negative values count
  // as 0, a range reaching past the end ends there, and one starting past the end is empty.
  void clip(int& begin, int& count) const {
    begin = std::max(begin, 0);
    count = std::max(count, 0);
    // With 5 units, begin 3 and count 10 give end 5 and count 2, while begin 8 gives end 8 and
    // count 0. The sum below is 64-bit because count may be INT_MAX.
    long long end = std::max(m_count, begin);
    if (static_cast<long long>(begin) + count > end) count = static_cast<int>(end - begin);
  }

 private:
  lang::ByteTempBuffer m_buffer;
  int m_count;
};

int saturate(long long value) {
  return static_cast<int>(std::min<long long>(std::max<long long>(value, INT_MIN), INT_MAX));
}

}  // namespace

BitmapFont::BitmapFont(gr::Context* context, const lang::String& fileName)
    : m_tracking(0), m_maxAscending(0), m_maxDescending(0), m_leading(0) {
  ResourceContainer file(fileName);
  file.readBodiesOrOlderLayout(ResourceContainer::TAG_FONT, [&] { readFont(context, file); });
}

// The glyph table points into the sheet, so it goes first.
BitmapFont::~BitmapFont() {
  m_glyphs.clear();
  m_sheet = nullptr;
}

void BitmapFont::readFont(gr::Context* context, ResourceContainer& file) {
  io::DataInputStream& in = file.in();
  lang::String imageName = in.readUTF();
  io::PathName folder = io::PathName(file.fileName()).parent();
  // The image name is resolved against the folder of the font file, not the working directory.
  lang::Ptr<gr::Image> image = context->createImage(io::PathName(folder.path(), imageName).path());
  // A later chunk replaces the sheet, and with it every glyph sprite the table points to.
  m_glyphs.clear();
  m_sheet = new SpriteSheet(image);
  m_leading = in.readShort();
  m_tracking = in.readShort();
  int count = in.readShort();
  for (int i = 0; i < count; ++i) readGlyph(file);
}

void BitmapFont::readGlyph(ResourceContainer& file) {
  io::DataInputStream& in = file.in();
  // The cast keeps codes from 0x8000 up from being negative, so they match the units of a text. As
  // a decimal name such a code has at most five digits, which fits the buffer below.
  unsigned short code = static_cast<unsigned short>(in.readShort());
  int x = in.readShort();
  int y = in.readShort();
  int width = in.readShort();
  int height = in.readShort();
  int baseline = in.readShort();
  // The baseline is counted down from the glyph's top: height 20 with baseline 15 gives 15 above
  // and 5 below. Both maxima start at 0, so neither can become negative.
  m_maxAscending = std::max(m_maxAscending, baseline);
  m_maxDescending = std::max(m_maxDescending, height - baseline);
  char name[8];
  std::snprintf(name, sizeof(name), "%u", static_cast<unsigned>(code));
  // The pivot is the left edge at the baseline, which lets drawString place glyphs of different
  // heights on one line by their pivots.
  m_glyphs[code] = m_sheet->createSprite(name, x, y, width, height, 0, baseline);
}

void BitmapFont::drawString(gr::Context* context, const lang::String& text, float x, float y,
                            Anchor anchor) const {
  drawString(context, text, 0, WHOLE_TEXT, x, y, anchor);
}

void BitmapFont::drawString(gr::Context* context, const lang::String& text, int begin, int count, float x,
                            float y, Anchor anchor) const {
  if (text.length() == 0) return;
  Utf16Text units(text);
  units.clip(begin, count);
  drawString(context, units.units(), begin, count, x, y, anchor);
}

void BitmapFont::drawString(gr::Context* context, const unsigned short* units, int begin, int count, float x,
                            float y, Anchor anchor) const {
  int baseline = 0;
  // Finds the offset from y to the baseline. With 15 above and 5 below, TOP gives 15, BOTTOM -5
  // and VCENTER 15 - 10 = 5; BASELINE and other values use y itself.
  switch (anchor.vertical) {
    case Anchor::TOP:
      baseline = m_maxAscending;
      break;
    case Anchor::VCENTER:
      baseline = m_maxAscending - Anchor::half(m_maxAscending + m_maxDescending);
      break;
    case Anchor::BOTTOM:
      baseline = -m_maxDescending;
      break;
    default:
      break;
  }
  int start = 0;
  switch (anchor.horizontal) {
    case Anchor::HCENTER:
      start = -Anchor::half(measure(units, begin, count));
      break;
    case Anchor::RIGHT:
      start = -measure(units, begin, count);
      break;
    default:
      break;
  }
  float penX = x + static_cast<float>(start);
  float penY = y + static_cast<float>(baseline);
  const Anchor glyphAnchor(Anchor::VPIVOT, Anchor::HPIVOT);
  for (int i = begin; i < begin + count; ++i) {
    const Sprite* glyph = getGlyph(units[i]);
    if (!glyph) continue;
    glyph->draw(context, penX, penY, glyphAnchor);
    penX += static_cast<float>(glyph->getWidth() + m_tracking);
  }
}

lang::String BitmapFont::filter(const lang::String& text) const {
  if (text.length() == 0) return lang::String();
  Utf16Text utf16(text);
  unsigned short* units = utf16.units();
  int kept = 0;
  for (int i = 0; i < utf16.count(); ++i) {
    // Compacts in place: kept is never ahead of i, so no unit is overwritten before it has been
    // read.
    if (getGlyph(units[i])) units[kept++] = units[i];
  }
  // The length is given in bytes, hence the multiplication by the unit size.
  return lang::String(units, kept * static_cast<int>(sizeof(short)),
                      lang::UTFConverter(lang::UTFConverter::UTF16));
}

int BitmapFont::getStringWidth(const lang::String& text, int begin, int count) const {
  if (text.length() == 0) return 0;
  Utf16Text units(text);
  units.clip(begin, count);
  return measure(units.units(), begin, count);
}

int BitmapFont::measure(const unsigned short* units, int begin, int count) const {
  // Tracking lies between units, so three glyphs 10 wide with tracking 2 measure 30 + 4 = 34. The
  // total is 64-bit and is clamped to int on return.
  long long width = static_cast<long long>(m_tracking) * (count - 1LL);
  for (int i = begin; i < begin + count; ++i) {
    if (const Sprite* glyph = getGlyph(units[i])) width += glyph->getWidth();
  }
  return saturate(width);
}

}  // namespace game
