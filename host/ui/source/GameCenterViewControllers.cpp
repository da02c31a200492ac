/*
 * Builds the leaderboard and achievement screens as sheets that hold a scrolling list. loadView
 * turns the controller's data into a flat run of ListLines, which sheet() wraps in a ScrollingList
 * and puts into a StandInSheet. The lines are made once, at loading, so later changes to the data
 * do not reach a list already built. The sheet's callback leads through done() to the delegate, if
 * one is set; closing the screen is left to that delegate.
 */
#include "StandInSheet.h"

#include <host/Screen.h>
#include <host/ui/GameCenterViewControllers.h>
#include <host/ui/GraphicsContext.h>
#include <host/ui/ScrollView.h>
#include <host/ui/TextLayout.h>

#include <cmath>

namespace host::ui {

namespace {

const float MARGIN = 10;
const float HEADING_HEIGHT = 32;
const float ROW_HEIGHT = 30;
const float DETAILED_ROW_HEIGHT = 48;
// Kept free even when a line has no value, so long text ends at the same place in each row.
const float VALUE_WIDTH = 110;
const Color HEADING_COLOR{0.28f, 0.34f, 0.52f, 1};
const Color OWN_ROW_COLOR{0.55f, 0.42f, 0.12f, 1};
const Color DETAIL_COLOR = Color::gray(0.72f);
const Color MUTED_COLOR = Color::gray(0.55f);

// One line of a screen's list: a heading, an entry (text, a value at the right, perhaps a second
// line of detail), the local player's own entry, or a quiet note.
struct ListLine {
  enum Kind { HEADING, ENTRY, OWN_ENTRY, NOTE };
  Kind kind = ENTRY;
  std::string text;
  std::string value;
  std::string detail;
  bool muted = false;  // an achievement not yet earned

  // Both contentHeight and drawRect stack the lines by this height, so the two agree. A heading's
  // height ignores any detail.
  float height() const {
    if (kind == HEADING) return HEADING_HEIGHT;
    return detail.empty() ? ROW_HEIGHT : DETAILED_ROW_HEIGHT;
  }
};

// The lines, drawn one under the other, as tall as they need.
class ListView : public View {
 public:
  explicit ListView(std::vector<ListLine> lines) : m_lines(std::move(lines)) {
    setBackgroundColor(Color::clear());
    // The width stays 0 until ScrollingList lays the list out.
    setFrame({0, 0, 0, contentHeight()});
  }

  float contentHeight() const {
    float height = 0;
    for (const ListLine& line : m_lines) height += line.height();
    return height;
  }

  // The top advances by the same heights contentHeight adds up, so the last line ends at the lower
  // edge of the frame.
  void drawRect(GraphicsContext& context, const Rect& rect) override {
    float top = 0;
    for (const ListLine& line : m_lines) {
      drawLine(context, line, {0, top, rect.width, line.height()});
      top += line.height();
    }
  }

 private:
  std::vector<ListLine> m_lines;

  // In a box 320 wide the text runs from 10 to 190 and the value from 200 to 310, which leaves a
  // gap of one MARGIN between them.
  static void drawLine(GraphicsContext& context, const ListLine& line, const Rect& box) {
    if (line.kind == ListLine::HEADING || line.kind == ListLine::OWN_ENTRY) {
      context.setFillColor(line.kind == ListLine::HEADING ? HEADING_COLOR : OWN_ROW_COLOR);
      context.fillRect(box);
    }
    const bool bold = line.kind != ListLine::ENTRY && line.kind != ListLine::NOTE;
    const Font font = bold ? Font::boldSystemFont(15) : Font::systemFont(15);
    const float textHeight = font.lineHeight();
    // Centred in ROW_HEIGHT rather than in the box, so the text of a row with detail stays in its
    // upper part. The extra 1 centres a heading, which is 2 taller than ROW_HEIGHT.
    const float textTop = box.y + (ROW_HEIGHT - textHeight) / 2 + (line.kind == ListLine::HEADING ? 1 : 0);
    context.setFillColor(line.kind == ListLine::NOTE || line.muted ? MUTED_COLOR : Color::white());
    TextLayout::drawLine(context, line.text,
                         {MARGIN, textTop, box.width - 3 * MARGIN - VALUE_WIDTH, textHeight}, font,
                         TextAlignment::LEFT);
    TextLayout::drawLine(context, line.value,
                         {box.width - MARGIN - VALUE_WIDTH, textTop, VALUE_WIDTH, textHeight}, font,
                         TextAlignment::RIGHT);
    if (line.detail.empty()) return;
    const Font small = Font::systemFont(12);
    context.setFillColor(DETAIL_COLOR);
    // With a text height of 18 the text starts 6 down and the detail 6 + 18 + 2 = 26 down, within
    // the 48 of a detailed row.
    TextLayout::drawLine(context, line.detail,
                         {MARGIN, textTop + textHeight + 2, box.width - 2 * MARGIN, small.lineHeight()},
                         small, TextAlignment::LEFT);
  }
};

// A list that scrolls when it is longer than the sheet.
class ScrollingList : public ScrollView {
 public:
  explicit ScrollingList(std::vector<ListLine> lines) : m_list(make<ListView>(std::move(lines))) {
    setAutoresizingMask(FLEXIBLE_WIDTH | FLEXIBLE_HEIGHT);
    addSubview(m_list);
  }

  // The list takes its width from the bounds but its height from its lines; a content size taller
  // than the bounds is what leaves something to scroll.
  void layoutSubviews() override {
    ScrollView::layoutSubviews();
    m_list->setFrame({0, 0, bounds().width, m_list->contentHeight()});
    setContentSize({bounds().width, m_list->contentHeight()});
  }

 private:
  Ref<ListView> m_list;
};

Ref<StandInSheet> sheet(const std::string& title, std::vector<ListLine> lines, std::function<void()> onDone) {
  Ref<StandInSheet> sheet =
      make<StandInSheet>(Screen::main().applicationFrame(), title, "Done", std::move(onDone));
  sheet->setContent(make<ScrollingList>(std::move(lines)));
  return sheet;
}

ListLine scoreLine(const LeaderboardScore& score) {
  ListLine line;
  line.kind = score.isLocalPlayer ? ListLine::OWN_ENTRY : ListLine::ENTRY;
  line.text = std::to_string(score.rank) + ".  " + score.alias + (score.isLocalPlayer ? "  (you)" : "");
  line.value = std::to_string(score.value);
  return line;
}

// Each category gives a heading, its scores and a closing note on the player's best. One with
// neither scores nor a best gives three lines, 32 + 30 + 30 = 92 high.
std::vector<ListLine> leaderboardLines(const std::vector<LeaderboardCategory>& categories) {
  std::vector<ListLine> lines;
  for (const LeaderboardCategory& category : categories) {
    lines.push_back({ListLine::HEADING, category.title, "", ""});
    for (const LeaderboardScore& score : category.scores) lines.push_back(scoreLine(score));
    if (category.scores.empty()) lines.push_back({ListLine::NOTE, "No scores yet", "", ""});
    // Comes from a field of its own, so it shows even when the player is not among the listed
    // scores.
    if (category.localPlayerBest)
      lines.push_back({ListLine::NOTE, "Your best: rank " + std::to_string(category.localPlayerBest->rank),
                       std::to_string(category.localPlayerBest->value), ""});
    else
      lines.push_back({ListLine::NOTE, "Your best: none yet", "", ""});
  }
  if (categories.empty()) lines.push_back({ListLine::NOTE, "No leaderboards", "", ""});
  return lines;
}

std::vector<ListLine> achievementLines(const std::vector<AchievementEntry>& achievements) {
  std::vector<ListLine> lines;
  int earned = 0;
  // Counted ahead of the entries, as the heading with the total stands above them.
  for (const AchievementEntry& a : achievements) earned += a.completed ? 1 : 0;
  lines.push_back({ListLine::HEADING,
                   std::to_string(earned) + " of " + std::to_string(achievements.size()) + " earned", "",
                   ""});
  for (const AchievementEntry& a : achievements) {
    ListLine line{ListLine::ENTRY, a.title, "", a.description};
    // Rounded down, so 99.9 shows as 99% and not as a full 100%; the completed flag alone decides
    // on "Earned".
    line.value = a.completed ? "Earned" : std::to_string(int(std::floor(a.percentComplete))) + "%";
    line.muted = !a.completed;
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

void LeaderboardViewController::done() {
  if (m_delegate) m_delegate->leaderboardViewControllerDidFinish(*this);
}

// Null both when no category was asked for and when none has that identifier; either way all
// categories are shown. The pointer leads into m_categories, so it lasts only as long as that list
// is unchanged.
const LeaderboardCategory* LeaderboardViewController::chosenCategory() const {
  if (m_category.empty()) return nullptr;
  for (const LeaderboardCategory& category : m_categories) {
    if (category.identifier == m_category) return &category;
  }
  return nullptr;
}

std::vector<LeaderboardCategory> LeaderboardViewController::shownCategories() const {
  if (const LeaderboardCategory* chosen = chosenCategory()) return {*chosen};
  return m_categories;
}

void LeaderboardViewController::loadView() {
  // Asks chosenCategory just as the lines do, so an unknown identifier gets the plural title over
  // the full list.
  const char* title = chosenCategory() ? "Leaderboard" : "Leaderboards";
  // The callback holds the controller by plain pointer and does not keep it alive, so it may run
  // only while the controller exists.
  setView(sheet(title, leaderboardLines(shownCategories()), [this] { done(); }));
}

void AchievementViewController::done() {
  if (m_delegate) m_delegate->achievementViewControllerDidFinish(*this);
}

void AchievementViewController::loadView() {
  setView(sheet("Achievements", achievementLines(m_achievements), [this] { done(); }));
}

}  // namespace host::ui
