/*
 * Edits one line of UTF-8 text with a caret, a selection and a delegate that can refuse changes.
 * Inside, positions are byte offsets, stepped from character to character; the selection runs
 * between anchor and caret and is empty when they are equal. Outside, caret() and the delegate's
 * ranges count UTF-16 units. Keys move the caret or edit the text, and replace asks the delegate,
 * changes the text and sends EDITING_CHANGED, in that order. Drawing and measuring both go through
 * shown, so a secure field's bullets and caret agree.
 */
#include <host/ui/TextField.h>

#include <host/Pasteboard.h>
#include <host/ui/GraphicsContext.h>
#include <host/ui/TextLayout.h>
#include <lang/UTFConverter.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace host::ui {

namespace {

const char BULLET[] = "\xe2\x80\xa2";
const float CARET_WIDTH = 2;
const Color SELECTION_COLOR{0.7f, 0.84f, 1, 1};

// Each character of text (UTF-8): its byte offset, its length in UTF-16 units, and whether it is
// part of a word (a letter or a digit; other scripts' characters all count as letters).
struct Character {
  size_t byte;
  size_t units;
  bool inWord;
};

// For an a, a euro sign and an emoji above U+FFFF the bytes are 0, 1 and 4 and the units 1, 1 and
// 2, since UTF-16 needs a surrogate pair for the last.
std::vector<Character> characters(const std::string& text) {
  static const lang::UTFConverter utf8(lang::UTFConverter::UTF8);
  std::vector<Character> result;
  const char* at = text.data();
  const char* end = at + text.size();
  while (at < end) {
    int bytes = 0, code = 0;
    // Undecodable bytes count as one character each, so the caret always moves.
    if (!utf8.decode(at, end, &bytes, &code) || bytes <= 0) bytes = 1, code = 0;
    // isalnum is only defined for values an unsigned char can hold, so code points from 0x80 up
    // are decided before it is called. Undecodable bytes have code 0 and so end a word.
    const bool inWord = code >= 0x80 || (code > 0 && std::isalnum(code));
    result.push_back({size_t(at - text.data()), code >= 0x10000 ? 2u : 1u, inWord});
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
  // The caret goes to the end, as old offsets may not fit the new text. Neither the delegate nor
  // EDITING_CHANGED is involved, unlike in replace.
  m_text = text;
  m_caretByte = m_anchorByte = m_text.size();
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
  // One bullet for each character, not for each byte, so the bullets of the text's beginning are
  // also the beginning of all the bullets.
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
  // Read before Control handles the touch, since that may end the tracking.
  const bool tapped = isTracking() && pointInside(touches.front()->locationInView(this), event);
  Control::touchesEnded(touches, event);
  if (tapped) becomeFirstResponder();
}

void TextField::insertText(const std::string& text) {
  replaceSelection(text);
}

void TextField::pressKey(Key key, EditingModifiers modifiers) {
  const bool selected = m_anchorByte != m_caretByte;
  switch (key) {
    case Key::BACKSPACE:
    case Key::DELETE: {
      // The selection, else what a step from the caret passes over.
      const size_t other =
          selected ? m_anchorByte : stepFrom(m_caretByte, key == Key::DELETE, modifiers.control);
      // At the text's start or end the step goes nowhere; then the delegate is not asked and no
      // event is sent.
      if (other != m_caretByte) replace(std::min(other, m_caretByte), std::max(other, m_caretByte), "");
      break;
    }
    case Key::LEFT:
    case Key::RIGHT:
      // A plain arrow ends a selection on its side.
      if (selected && !modifiers.shift && !modifiers.control)
        moveCaret(key == Key::RIGHT ? selectionEnd() : selectionStart(), false);
      else
        moveCaret(stepFrom(m_caretByte, key == Key::RIGHT, modifiers.control), modifiers.shift);
      break;
    case Key::HOME:
      moveCaret(0, modifiers.shift);
      break;
    case Key::END:
      moveCaret(m_text.size(), modifiers.shift);
      break;
    case Key::SELECT_ALL:
      m_anchorByte = 0;
      m_caretByte = m_text.size();
      break;
    case Key::COPY:
    case Key::CUT:
      // A secure field's text does not go to the pasteboard, and cutting from it does nothing.
      if (!selected || m_secure) break;
      Pasteboard::setString(m_text.substr(selectionStart(), selectionEnd() - selectionStart()));
      if (key == Key::CUT) replaceSelection("");
      break;
    case Key::PASTE:
      paste(Pasteboard::string());
      break;
    case Key::RETURN:
      // The answer is not used: the field inserts no line break either way.
      if (m_delegate) m_delegate->shouldReturn(*this);
      break;
    case Key::TAB:
      break;
  }
  setNeedsDisplay();
}

// One line takes no line breaks: they are left out, as a browser's one-line field leaves them out.
void TextField::paste(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }),
             text.end());
  // Text that held only line breaks leaves the selection in place instead of deleting it.
  if (!text.empty()) replaceSelection(text);
}

void TextField::moveCaret(size_t byte, bool extend) {
  m_caretByte = byte;
  if (!extend) m_anchorByte = byte;
}

void TextField::replace(size_t from, size_t to, const std::string& replacement) {
  // The range has to be worked out before m_text changes. Replacing bytes 1 to 4 of an a, a euro
  // sign and a b gives the delegate start 1 and length 1. A refusal leaves text, selection and
  // caret as they were.
  const size_t start = unitsBefore(m_text, from);
  const TextRange range{start, unitsBefore(m_text, to) - start};
  if (m_delegate && !m_delegate->shouldChangeCharacters(*this, range, replacement)) return;
  m_text.replace(from, to - from, replacement);
  m_caretByte = m_anchorByte = from + replacement.size();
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

size_t TextField::stepFrom(size_t byte, bool forward, bool byWord) const {
  if (byWord) return wordEdge(byte, forward);
  return forward ? nextBoundary(byte) : previousBoundary(byte);
}

size_t TextField::wordEdge(size_t byte, bool forward) const {
  // A secure field shows no words: a word's step goes to its end.
  if (m_secure) return forward ? m_text.size() : 0;
  const std::vector<Character> all = characters(m_text);
  // What lies between the caret and the word is passed over, then the word.
  const auto pastWord = [](auto at, auto end) {
    while (at != end && !at->inWord) ++at;
    while (at != end && at->inWord) ++at;
    return at;
  };
  if (forward) {
    // From offset 2 in "ab, cd" the comma and the space are passed, then cd; nothing follows, so
    // the answer is the text's size, 6.
    const auto at =
        pastWord(std::find_if(all.begin(), all.end(), [byte](const Character& c) { return c.byte >= byte; }),
                 all.end());
    return at == all.end() ? m_text.size() : at->byte;
  }
  // The same walk on reverse iterators: from 6 in "ab, cd" it passes d and c and stops at the
  // space, whose base() is c at 4. base() is end() only for an empty text.
  const auto before =
      pastWord(std::find_if(all.rbegin(), all.rend(), [byte](const Character& c) { return c.byte < byte; }),
               all.rend());
  // The character after the one before the word: the word's first.
  return before.base() == all.end() ? m_text.size() : before.base()->byte;
}

void TextField::drawRect(GraphicsContext& context, const Rect& rect) {
  const float lineHeight = m_font.lineHeight();
  const Rect line{rect.x, rect.y + (rect.height - lineHeight) / 2, rect.width, lineHeight};
  // Where the line shows the end of the text's first bytes.
  const auto xAfter = [&](size_t bytes) {
    // Measuring the displayed beginning of the text places its end in a secure field too. The
    // limit keeps the caret inside the line when the text is wider: in a line from 0 to 100 it is
    // drawn at 98 at most.
    return std::min(line.x + TextLayout::measure(shown(m_text.substr(0, bytes)), m_font).width,
                    line.maxX() - CARET_WIDTH);
  };
  const bool selected = m_anchorByte != m_caretByte;
  if (isEditing() && selected) {
    // Filled before the text is drawn, so the colour lies beneath the letters.
    const float start = xAfter(selectionStart());
    context.setFillColor(SELECTION_COLOR);
    context.fillRect({start, line.y, xAfter(selectionEnd()) - start, lineHeight});
  }
  context.setFillColor(m_textColor);
  const std::string text = displayedText();
  if (!text.empty()) TextLayout::drawLine(context, text, line, m_font, TextAlignment::LEFT);
  if (isEditing() && !selected) context.fillRect({xAfter(m_caretByte), line.y, CARET_WIDTH, lineHeight});
}

}  // namespace host::ui
