#include <host/ui/TextField.h>

#include <host/ui/GraphicsContext.h>
#include <host/ui/TextLayout.h>
#include <lang/UTFConverter.h>

#include <algorithm>
#include <vector>

namespace host::ui {

namespace {

const char BULLET[] = "\xe2\x80\xa2";
const float CARET_WIDTH = 2;

// Each character of text (UTF-8): its byte offset and its length in UTF-16 units.
struct Character {
  size_t byte;
  size_t units;
};

std::vector<Character> characters(const std::string& text) {
  static const lang::UTFConverter utf8(lang::UTFConverter::UTF8);
  std::vector<Character> result;
  const char* at = text.data();
  const char* end = at + text.size();
  while (at < end) {
    int bytes = 0, code = 0;
    // Undecodable bytes count as one character each, so the caret always moves.
    if (!utf8.decode(at, end, &bytes, &code) || bytes <= 0) bytes = 1, code = 0;
    result.push_back({size_t(at - text.data()), code >= 0x10000 ? 2u : 1u});
    at += bytes;
  }
  return result;
}

// The UTF-16 length of text's first bytes bytes.
size_t unitsBefore(const std::string& text, size_t bytes) {
  size_t units = 0;
  for (const Character& c : characters(text)) {
    if (c.byte >= bytes) break;
    units += c.units;
  }
  return units;
}

}  // namespace

TextField::TextField(const Rect& frame) : Control(frame) {}

void TextField::setText(const std::string& text) {
  m_text = text;
  m_caretByte = m_text.size();
  setNeedsDisplay();
}

void TextField::setFont(const Font& font) {
  m_font = font;
  setNeedsDisplay();
}

void TextField::setTextColor(const Color& color) {
  m_textColor = color;
  setNeedsDisplay();
}

void TextField::setSecureTextEntry(bool secure) {
  m_secure = secure;
  setNeedsDisplay();
}

size_t TextField::caret() const {
  return unitsBefore(m_text, m_caretByte);
}

std::string TextField::displayedText() const {
  return shown(m_text);
}

std::string TextField::shown(const std::string& text) const {
  if (!m_secure) return text;
  std::string bullets;
  for (size_t i = characters(text).size(); i > 0; --i) bullets += BULLET;
  return bullets;
}

bool TextField::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (m_delegate && !m_delegate->shouldBeginEditing(*this)) return false;
  return Control::becomeFirstResponder();
}

bool TextField::resignFirstResponder() {
  if (isFirstResponder() && m_delegate && !m_delegate->shouldEndEditing(*this)) return false;
  return Control::resignFirstResponder();
}

void TextField::didBecomeFirstResponder() {
  setNeedsDisplay();
  if (m_delegate) m_delegate->didBeginEditing(*this);
  sendActionsForControlEvents(EDITING_DID_BEGIN);
}

void TextField::didResignFirstResponder() {
  setNeedsDisplay();
  if (m_delegate) m_delegate->didEndEditing(*this);
  sendActionsForControlEvents(EDITING_DID_END);
}

void TextField::touchesEnded(const TouchSet& touches, Event* event) {
  const bool tapped = isTracking() && pointInside(touches.front()->locationInView(this), event);
  Control::touchesEnded(touches, event);
  if (tapped) becomeFirstResponder();
}

void TextField::insertText(const std::string& text) {
  replace(m_caretByte, m_caretByte, text);
}

void TextField::pressKey(Key key) {
  switch (key) {
    case Key::BACKSPACE:
      if (m_caretByte > 0) replace(previousBoundary(m_caretByte), m_caretByte, "");
      break;
    case Key::DELETE:
      if (m_caretByte < m_text.size()) replace(m_caretByte, nextBoundary(m_caretByte), "");
      break;
    case Key::LEFT:
      m_caretByte = previousBoundary(m_caretByte);
      break;
    case Key::RIGHT:
      m_caretByte = nextBoundary(m_caretByte);
      break;
    case Key::HOME:
      m_caretByte = 0;
      break;
    case Key::END:
      m_caretByte = m_text.size();
      break;
    case Key::RETURN:
      if (m_delegate) m_delegate->shouldReturn(*this);
      break;
  }
  setNeedsDisplay();
}

void TextField::replace(size_t from, size_t to, const std::string& replacement) {
  const size_t start = unitsBefore(m_text, from);
  const TextRange range{start, unitsBefore(m_text, to) - start};
  if (m_delegate && !m_delegate->shouldChangeCharacters(*this, range, replacement)) return;
  m_text.replace(from, to - from, replacement);
  m_caretByte = from + replacement.size();
  setNeedsDisplay();
  sendActionsForControlEvents(EDITING_CHANGED);
}

size_t TextField::previousBoundary(size_t byte) const {
  size_t previous = 0;
  for (const Character& c : characters(m_text)) {
    if (c.byte >= byte) break;
    previous = c.byte;
  }
  return previous;
}

size_t TextField::nextBoundary(size_t byte) const {
  for (const Character& c : characters(m_text)) {
    if (c.byte > byte) return c.byte;
  }
  return m_text.size();
}

void TextField::drawRect(GraphicsContext& context, const Rect& rect) {
  const float lineHeight = m_font.lineHeight();
  const Rect line{rect.x, rect.y + (rect.height - lineHeight) / 2, rect.width, lineHeight};
  context.setFillColor(m_textColor);
  const std::string text = displayedText();
  if (!text.empty()) TextLayout::drawLine(context, text, line, m_font, TextAlignment::LEFT);
  if (!isEditing()) return;
  // The caret after the characters before it, as drawn.
  const float before = TextLayout::measure(shown(m_text.substr(0, m_caretByte)), m_font).width;
  const float x = std::min(line.x + before, line.maxX() - CARET_WIDTH);
  context.fillRect({x, line.y, CARET_WIDTH, lineHeight});
}

}  // namespace host::ui
