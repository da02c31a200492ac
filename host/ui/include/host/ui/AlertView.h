#ifndef HOST_UI_ALERTVIEW_H
#define HOST_UI_ALERTVIEW_H

#include <host/ui/View.h>

#include <string>
#include <vector>

namespace host::ui {

class AlertView;
class ScreenCover;

// Told of the answer to an alert. Not owned by the alert.
class AlertViewDelegate {
 public:
  virtual ~AlertViewDelegate() = default;
  // A button was pressed; the alert goes away after this returns.
  virtual void alertViewClickedButtonAtIndex(AlertView& /*alert*/, int /*buttonIndex*/) {}
  // The alert has gone, pressed or dismissed by code.
  virtual void alertViewDidDismissWithButtonIndex(AlertView& /*alert*/, int /*buttonIndex*/) {}
};

// A modal alert in the window: a title, a message and buttons, the cancel button first (index 0,
// the others from 1; without a cancel button the others count from 0). Shown, it sits in the
// middle of the screen over everything, turned with the status bar, and no touch reaches what
// lies below until a button is pressed. It keeps itself alive while shown. tapButton is the press
// of a button, for tests and for callers without a pointer; the desktop window presses the
// frontmost alert's cancel button on Escape and its default button on Return. What it cannot do:
// text fields, styles, a queue of alerts (a later alert simply shows over an earlier one).
class AlertView : public View {
 public:
  AlertView(std::string title, std::string message, AlertViewDelegate* delegate,
            std::string cancelButtonTitle, std::vector<std::string> otherButtonTitles = {});
  ~AlertView() override;

  const std::string& title() const { return m_title; }
  const std::string& message() const { return m_message; }
  AlertViewDelegate* delegate() const { return m_delegate; }
  void setDelegate(AlertViewDelegate* delegate) { m_delegate = delegate; }

  // Answers the new button's index.
  int addButtonWithTitle(std::string title);
  int numberOfButtons() const { return int(m_buttonTitles.size()); }
  // "" for an index without a button.
  std::string buttonTitleAtIndex(int index) const;
  // -1 without a cancel button.
  int cancelButtonIndex() const { return m_hasCancelButton ? 0 : -1; }
  int firstOtherButtonIndex() const;
  // The button the Return key presses: the first other button, else the cancel button; -1 without
  // buttons.
  int defaultButtonIndex() const;

  // Shows the alert over everything in the key window (else the application's first window).
  void show();
  bool isVisible() const { return m_cover != nullptr; }
  // The alert shown last of those still shown, which lies over the others; null when none is.
  static AlertView* frontmost();
  // The press of a button: the delegate hears the click, then the dismissal. Ignored while the
  // alert is not shown or for an index without a button.
  void tapButton(int index);
  // Takes the alert away without a click; the delegate hears the dismissal only.
  void dismissWithClickedButtonIndex(int index, bool animated);

  void drawRect(GraphicsContext& context, const Rect& rect) override;
  void layoutSubviews() override;

 private:
  std::string m_title;
  std::string m_message;
  AlertViewDelegate* m_delegate;
  bool m_hasCancelButton;
  std::vector<std::string> m_buttonTitles;
  Ref<ScreenCover> m_cover;
  static std::vector<AlertView*> sm_shown;  // oldest first

  void forgetShown();
  // The alert's box for its text and buttons.
  Size boxSize() const;
  float textHeight() const;
};

}  // namespace host::ui

#endif
