#ifndef HOST_UI_TEXTBUTTON_H
#define HOST_UI_TEXTBUTTON_H

#include <host/ui/Font.h>
#include <host/ui/View.h>

#include <functional>
#include <string>

namespace host::ui {

// A plain button of the toolkit's own screens (alerts, stand-ins): a title centred on its
// background; a press that ends inside it runs the action.
class TextButton : public View {
 public:
  TextButton(std::string title, Font font, std::function<void()> action);

  void touchesBegan(const TouchSet&, Event*) override {}
  void touchesEnded(const TouchSet& touches, Event* event) override;
  void drawRect(GraphicsContext& context, const Rect& rect) override;
  // A title as a button draws it: white, on one line centred in rect.
  static void drawTitle(GraphicsContext& context, const std::string& title, const Rect& rect,
                        const Font& font);

 private:
  std::string m_title;
  Font m_font;
  std::function<void()> m_action;
};

}  // namespace host::ui

#endif
