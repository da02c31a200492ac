#include <host/AlertView.h>

#include <host/Application.h>
#include <host/Log.h>
#include <host/RunLoop.h>
#include <host/ui/AlertView.h>
#include <host/ui/Window.h>

#include <SDL.h>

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

// Hands the in-window alert's answer to the handler; goes with the alert.
class HandlerDelegate : public ui::AlertViewDelegate {
 public:
  explicit HandlerDelegate(AlertView::Handler handler) : m_handler(std::move(handler)) {}
  void alertViewClickedButtonAtIndex(ui::AlertView&, int index) override {
    if (m_handler) m_handler(index);
  }
  void alertViewDidDismissWithButtonIndex(ui::AlertView&, int) override { delete this; }

 private:
  AlertView::Handler m_handler;
};

}  // namespace

AlertView::AlertView(std::string title, std::string message, std::string cancelButton,
                     std::vector<std::string> otherButtons)
    : m_title(std::move(title)), m_message(std::move(message)) {
  m_buttons.push_back(std::move(cancelButton));
  for (std::string& button : otherButtons) m_buttons.push_back(std::move(button));
}

void AlertView::show(Handler handler) const {
  {
    std::lock_guard<std::mutex> lock(s_mutex);
    s_shown.push_back(*this);
  }
  AlertView alert = *this;
  RunLoop::main().perform([alert, handler] { alert.ask(handler); });
}

void AlertView::ask(const Handler& handler) const {
  if (ui::Window::main()) return showInWindow(handler);
  const int answer = Application::shared().isHeadless() ? headlessAnswer() : askInMessageBox();
  if (handler) handler(answer);
}

// The UI's own alert; without a display the headless answer presses its button at once.
void AlertView::showInWindow(const Handler& handler) const {
  const std::vector<std::string> others(m_buttons.begin() + 1, m_buttons.end());
  ui::Ref<ui::AlertView> alert =
      ui::make<ui::AlertView>(m_title, m_message, new HandlerDelegate(handler), m_buttons[0], others);
  alert->show();
  if (Application::shared().isHeadless()) alert->tapButton(headlessAnswer());
}

// Without the UI's window, a dialog of the desktop's own, which holds the main thread until
// answered.
int AlertView::askInMessageBox() const {
  std::vector<SDL_MessageBoxButtonData> buttons;
  for (size_t i = 0; i < m_buttons.size(); ++i) {
    const Uint32 flags = i == 0 ? SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT : 0;
    buttons.push_back({flags, int(i), m_buttons[i].c_str()});
  }
  const SDL_MessageBoxData box = {
      SDL_MESSAGEBOX_INFORMATION, nullptr,        m_title.c_str(), m_message.c_str(),
      int(buttons.size()),        buttons.data(), nullptr};
  int chosen = 0;
  if (SDL_ShowMessageBox(&box, &chosen) != 0 || chosen < 0) {
    log("alert \"%s\" could not be shown (%s): cancelled", m_title.c_str(), SDL_GetError());
    return 0;
  }
  return chosen;
}

int AlertView::headlessAnswer() const {
  std::lock_guard<std::mutex> lock(s_mutex);
  const auto found = std::find(m_buttons.begin(), m_buttons.end(), s_headlessAnswer);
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
