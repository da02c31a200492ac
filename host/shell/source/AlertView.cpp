/*
 * Shows alerts and passes the index of the pressed button to a handler. show() records the alert
 * and queues ask() on the main run loop; ask() then either puts up the UI's alert or answers with
 * the preset button title. One mutex guards that preset title and the list of alerts shown, and it
 * is released before a handler runs.
 */
#include <host/AlertView.h>

#include <host/Application.h>
#include <host/Log.h>
#include <host/RunLoop.h>
#include <host/UiWindow.h>
#include <host/ui/AlertView.h>
#include <host/ui/Window.h>

#include <algorithm>
#include <mutex>

namespace host {

namespace {

std::mutex s_mutex;
std::string s_headlessAnswer;
std::vector<AlertView> s_shown;
// --alert-answer answers alerts without a display.
[[maybe_unused]] const bool s_takesOptions = Application::addOptionsTaker(
    [](const Options& options) { AlertView::setHeadlessAnswer(options.alertAnswer); });

// The UI's alert, handing its answer to the handler; the handler goes with the alert.
class HandlerAlert : public ui::AlertView, private ui::AlertViewDelegate {
 public:
  HandlerAlert(const host::AlertView& alert, host::AlertView::Handler handler)
      : ui::AlertView(alert.title(), alert.message(), nullptr, alert.buttons()[0],
                      std::vector<std::string>(alert.buttons().begin() + 1, alert.buttons().end())),
        m_handler(std::move(handler)) {
    setDelegate(this);
  }

 private:
  host::AlertView::Handler m_handler;

  void alertViewClickedButtonAtIndex(ui::AlertView&, int index) override {
    if (m_handler) m_handler(index);
  }
};

}  // namespace

AlertView::AlertView(std::string title, std::string message, std::string cancelButton,
                     std::vector<std::string> otherButtons)
    : m_title(std::move(title)), m_message(std::move(message)) {
  // The cancel button goes first, so index 0 means cancel and m_buttons[0] exists even without
  // other buttons; HandlerAlert and headlessAnswer() rely on both.
  m_buttons.push_back(std::move(cancelButton));
  for (std::string& button : otherButtons) m_buttons.push_back(std::move(button));
}

void AlertView::show(Handler handler) const {
  {
    std::lock_guard<std::mutex> lock(s_mutex);
    s_shown.push_back(*this);
  }
  // The task holds its own copy, because this alert may be gone by the time the run loop gets to
  // it.
  AlertView alert = *this;
  RunLoop::main().perform([alert, handler] { alert.ask(handler); });
}

// Headless, the alert is answered at once: the UI's window is not made for it.
void AlertView::ask(const Handler& handler) const {
  const bool headless = Application::shared().isHeadless();
  // A headless run uses a UI window only if one already exists. With a display, a window that
  // cannot be attached also leads to the preset answer.
  if (headless ? ui::Window::main() : attachUiWindow()) return showInWindow(handler);
  const int answer = headlessAnswer();
  if (handler) handler(answer);
}

void AlertView::showInWindow(const Handler& handler) const {
  ui::Ref<HandlerAlert> alert = ui::make<HandlerAlert>(*this, handler);
  alert->show();
  if (Application::shared().isHeadless())
    alert->tapButton(headlessAnswer());
  else
    log("alert \"%s\" shown", m_title.c_str());
}

int AlertView::headlessAnswer() const {
  std::lock_guard<std::mutex> lock(s_mutex);
  const auto found = std::find(m_buttons.begin(), m_buttons.end(), s_headlessAnswer);
  // With buttons "No" and "Yes", the preset "Yes" gives 1; a title no button has gives 0, the
  // cancel button.
  const int answer = found == m_buttons.end() ? 0 : int(found - m_buttons.begin());
  log("alert \"%s\" answered \"%s\"", m_title.c_str(), m_buttons[answer].c_str());
  return answer;
}

void AlertView::setHeadlessAnswer(const std::string& buttonTitle) {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_headlessAnswer = buttonTitle;
}

std::vector<AlertView> AlertView::shownAlerts() {
  std::lock_guard<std::mutex> lock(s_mutex);
  return s_shown;
}

void AlertView::forgetShownAlerts() {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_shown.clear();
}

}  // namespace host
