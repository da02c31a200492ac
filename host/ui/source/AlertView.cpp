/*
 * Builds a message box with buttons and shows it over a dimming cover in the key or main window.
 * Titles and button subviews are added in step, so one index names the title, the subview and the
 * answer given to the delegate; another kind of subview placed among them would break the layout.
 * show puts the box in a new cover and on the list of shown alerts. A tap tells the delegate, then
 * dismissal undoes both and tells it again.
 */
#include "TextButton.h"

#include <host/ui/AlertView.h>
#include <host/ui/Font.h>
#include <host/ui/GraphicsContext.h>
#include <host/ui/ScreenCover.h>
#include <host/ui/TextLayout.h>
#include <host/ui/Window.h>

#include <algorithm>

namespace host::ui {

namespace {

const float WIDTH = 284;
const float PADDING = 16;
const float BUTTON_HEIGHT = 44;
const float SPACING = 8;
const Color BOX_COLOR{0.10f, 0.16f, 0.36f, 0.92f};
const Color BUTTON_COLOR{0.32f, 0.40f, 0.62f, 1};
const Color DIMMED{0, 0, 0, 0.4f};

Font titleFont() {
  return Font::boldSystemFont(17);
}
Font messageFont() {
  return Font::systemFont(15);
}

}  // namespace

std::vector<AlertView*> AlertView::sm_shown;

AlertView::AlertView(std::string title, std::string message, AlertViewDelegate* delegate,
                     std::string cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : m_title(std::move(title)),
      m_message(std::move(message)),
      m_delegate(delegate),
      m_hasCancelButton(!cancelButtonTitle.empty()) {
  setBackgroundColor(BOX_COLOR);
  if (m_hasCancelButton) addButtonWithTitle(std::move(cancelButtonTitle));
  for (std::string& other : otherButtonTitles) addButtonWithTitle(std::move(other));
}

AlertView::~AlertView() {
  // The list holds bare pointers, so a destroyed alert must leave it; removing one that is absent
  // changes nothing.
  forgetShown();
}

int AlertView::addButtonWithTitle(std::string title) {
  m_buttonTitles.push_back(std::move(title));
  const int index = numberOfButtons() - 1;
  Ref<TextButton> button =
      make<TextButton>(m_buttonTitles.back(), titleFont(), [this, index] { tapButton(index); });
  button->setBackgroundColor(BUTTON_COLOR);
  addSubview(button);
  setNeedsLayout();
  return index;
}

std::string AlertView::buttonTitleAtIndex(int index) const {
  return index >= 0 && index < numberOfButtons() ? m_buttonTitles[size_t(index)] : std::string();
}

int AlertView::firstOtherButtonIndex() const {
  const int first = m_hasCancelButton ? 1 : 0;
  // With only a cancel button, first and the count are both 1, so the answer is -1.
  return first < numberOfButtons() ? first : -1;
}

int AlertView::defaultButtonIndex() const {
  const int other = firstOtherButtonIndex();
  return other >= 0 ? other : cancelButtonIndex();
}

AlertView* AlertView::frontmost() {
  return sm_shown.empty() ? nullptr : sm_shown.back();
}

void AlertView::forgetShown() {
  sm_shown.erase(std::remove(sm_shown.begin(), sm_shown.end(), this), sm_shown.end());
}

void AlertView::show() {
  if (isVisible()) return;
  Window* window = Window::keyOrMain();
  if (!window) return;
  m_cover = make<ScreenCover>();
  m_cover->setBackgroundColor(DIMMED);
  m_cover->addSubview(this);
  setBounds(Rect::make({}, boxSize()));
  layoutSubviews();
  m_cover->setTurnHandler([this] {
    const Rect screen = m_cover->bounds();
    setCenter({screen.width / 2, screen.height / 2});
  });
  m_cover->showIn(*window);
  sm_shown.push_back(this);
}

void AlertView::tapButton(int index) {
  if (!isVisible() || index < 0 || index >= numberOfButtons()) return;
  // The delegate may drop the last outside reference or dismiss the alert itself. keep holds the
  // object for the call below, which returns early when the alert is no longer visible.
  const Ref<AlertView> keep(this);
  if (m_delegate) m_delegate->alertViewClickedButtonAtIndex(*this, index);
  dismissWithClickedButtonIndex(index, true);
}

void AlertView::dismissWithClickedButtonIndex(int index, bool) {
  if (!isVisible()) return;
  const Ref<AlertView> keep(this);
  removeFromSuperview();
  m_cover->removeFromSuperview();
  m_cover = nullptr;
  forgetShown();
  // Told last, when the cover is gone and the list has forgotten this alert, so a delegate that
  // asks for frontmost() or shows another alert does not meet this one.
  if (m_delegate) m_delegate->alertViewDidDismissWithButtonIndex(*this, index);
}

// Two buttons share a row; otherwise each has its own.
void AlertView::layoutSubviews() {
  const float width = bounds().width - 2 * PADDING;
  const bool sideBySide = numberOfButtons() == 2;
  float y = textHeight();
  for (int i = 0; i < numberOfButtons(); ++i) {
    View& button = *subviews()[size_t(i)];
    // In a box 284 wide, width is 252: two buttons get 122 each, at x 16 and 146, and the second
    // ends at 268, one padding short of the edge.
    if (sideBySide)
      button.setFrame({PADDING + i * (width + SPACING) / 2, y, (width - SPACING) / 2, BUTTON_HEIGHT});
    else
      button.setFrame({PADDING, y + i * (BUTTON_HEIGHT + SPACING), width, BUTTON_HEIGHT});
  }
}

Size AlertView::boxSize() const {
  const int rows = numberOfButtons() == 2 ? 1 : numberOfButtons();
  // Each row counts a spacing below it, and the last row's is taken off again. One row under a
  // text height of 53 gives 53 + 52 + 16 - 8 = 113: the button ends at 97, 16 above the bottom.
  return {WIDTH, textHeight() + rows * (BUTTON_HEIGHT + SPACING) + PADDING - SPACING};
}

float AlertView::textHeight() const {
  // Taken from WIDTH and not from the bounds, because show needs the box size before it can set
  // the bounds.
  const float width = WIDTH - 2 * PADDING;
  float height = PADDING + TextLayout::measure(m_title, titleFont(), width).height;
  if (!m_message.empty()) height += SPACING + TextLayout::measure(m_message, messageFont(), width).height;
  return height + PADDING;
}

void AlertView::drawRect(GraphicsContext& context, const Rect& rect) {
  const float width = rect.width - 2 * PADDING;
  context.setFillColor(Color::white());
  const Size title = TextLayout::drawWrapped(context, m_title, {PADDING, PADDING, width, rect.height},
                                             titleFont(), TextAlignment::CENTER);
  TextLayout::drawWrapped(context, m_message, {PADDING, PADDING + title.height + SPACING, width, rect.height},
                          messageFont(), TextAlignment::CENTER);
}

}  // namespace host::ui
