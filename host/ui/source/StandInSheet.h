#ifndef HOST_UI_STANDINSHEET_H
#define HOST_UI_STANDINSHEET_H

#include <host/ui/View.h>

#include <functional>
#include <string>

namespace host::ui {

// The look of the toolkit's own screens (image picker, composer, game service): a bar with a title
// and one button over rows of plain text, or over a content view that fills the rest; the button
// and each row that has an action run it when pressed.
class StandInSheet : public View {
 public:
  StandInSheet(const Rect& frame, std::string title, std::string buttonTitle, std::function<void()> onButton);

  // A few rows, each a view of its own.
  void addRow(std::string text, std::function<void()> onPress = nullptr);
  // count rows that look like addRow's in a table that scrolls, for a list of any length: only the
  // rows in view have views. textOf(i) is row i's text; pressing it calls onPress(i).
  void setList(size_t count, std::function<std::string(size_t)> textOf, std::function<void(size_t)> onPress);
  // text wrapped in the middle of the sheet, for a screen that has nothing to offer.
  void setNote(const std::string& text);
  // content fills the sheet below its bar.
  void setContent(Ref<View> content);
  void layoutSubviews() override;
  void drawRect(GraphicsContext& context, const Rect& rect) override;

 private:
  std::string m_title;
  Ref<View> m_button;
  std::vector<Ref<View>> m_rows;
  Ref<View> m_content;
};

}  // namespace host::ui

#endif
