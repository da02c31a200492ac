#ifndef HOST_ALERTVIEW_H
#define HOST_ALERTVIEW_H

#include <functional>
#include <string>
#include <vector>

namespace host {

// A modal alert: a title, a message and buttons, the cancel button first (index 0). It is the UI
// toolkit's alert (ui::AlertView) in the program's window, over the running game (the UI's window
// is attached for it when there is none yet); nothing waits for the answer. A click answers it,
// and so do Escape (the cancel button) and Return (the first other button, else the cancel one).
// Headless, or without the program's window, it is answered at once with the button named by
// setHeadlessAnswer, or its cancel button (in the UI's window when one exists, and never in one
// made for it). It cannot be dismissed by code or hold text fields. The cancel button's title must
// not be empty.
class AlertView {
 public:
  // Called on the main thread with the index of the button chosen.
  using Handler = std::function<void(int buttonIndex)>;

  AlertView(std::string title, std::string message, std::string cancelButton,
            std::vector<std::string> otherButtons = {});

  // Shows the alert on the main run loop's next turn (never inside this call); handler (may be
  // empty) gets the answer.
  void show(Handler handler) const;

  const std::string& title() const { return m_title; }
  const std::string& message() const { return m_message; }
  // The cancel button first.
  const std::vector<std::string>& buttons() const { return m_buttons; }

  // The title of the button that answers alerts without a display ("" for the cancel button);
  // an alert without such a button is cancelled.
  static void setHeadlessAnswer(const std::string& buttonTitle);
  // The alerts shown so far in the process, oldest first (for tests and diagnostics).
  static std::vector<AlertView> shownAlerts();
  static void forgetShownAlerts();

 private:
  std::string m_title;
  std::string m_message;
  std::vector<std::string> m_buttons;

  void ask(const Handler& handler) const;
  void showInWindow(const Handler& handler) const;
  int headlessAnswer() const;
};

}  // namespace host

#endif
