/*
 * Shows an alert with a row of buttons and reports the index of the one chosen, 0 being the cancel
 * button. Showing first records a copy of the alert, then hands the question to the main run loop,
 * which calls the handler with the answer. A headless run opens no box and answers with a button
 * title set beforehand. That title and the record of shown alerts are shared by all alerts, under
 * one mutex.
 */
#include <host/AlertView.h>

#include <host/Application.h>
#include <host/Log.h>
#include <host/RunLoop.h>

#include <SDL.h>

#include <algorithm>
#include <mutex>

namespace host {

namespace {

std::mutex s_mutex;
std::string s_headlessAnswer;
std::vector<AlertView> s_shown;

}  // namespace

AlertView::AlertView(std::string title, std::string message, std::string cancelButton,
                     std::vector<std::string> otherButtons)
    : m_title(std::move(title)), m_message(std::move(message)) {
  // The cancel button goes in first, so there is always a button 0 to fall back on.
  m_buttons.push_back(std::move(cancelButton));
  for (std::string& button : otherButtons) m_buttons.push_back(std::move(button));
}

void AlertView::show(Handler handler) const {
  {
    std::lock_guard<std::mutex> lock(s_mutex);
    s_shown.push_back(*this);
  }
  // The queued request holds its own copy, since this alert may be gone by the time it runs.
  AlertView alert = *this;
  RunLoop::main().perform([alert, handler] {
    const int answer = alert.ask();
    if (handler) handler(answer);
  });
}

int AlertView::ask() const {
  if (Application::shared().isHeadless()) return headlessAnswer();
  std::vector<SDL_MessageBoxButtonData> buttons;
  for (size_t i = 0; i < m_buttons.size(); ++i) {
    // The Escape key picks the cancel button.
    const Uint32 flags = i == 0 ? SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT : 0;
    // A button's id is its index in m_buttons, so SDL's answer can be returned as it is. The title
    // is only pointed to, and m_buttons outlives the box.
    buttons.push_back({flags, int(i), m_buttons[i].c_str()});
  }
  const SDL_MessageBoxData box = {
      SDL_MESSAGEBOX_INFORMATION, nullptr,        m_title.c_str(), m_message.c_str(),
      int(buttons.size()),        buttons.data(), nullptr};
  int chosen = 0;
  // SDL can succeed and still give -1, when the box is closed without a button; that counts as
  // cancelling, as a failure does.
  if (SDL_ShowMessageBox(&box, &chosen) != 0 || chosen < 0) {
    log("alert \"%s\" could not be shown (%s): cancelled", m_title.c_str(), SDL_GetError());
    return 0;
  }
  return chosen;
}

int AlertView::headlessAnswer() const {
  std::lock_guard<std::mutex> lock(s_mutex);
  const auto found = std::find(m_buttons.begin(), m_buttons.end(), s_headlessAnswer);
  // A title that no button bears means cancel: with buttons "No" and "Yes", the answer "Yes" gives
  // 1 and "Maybe" gives 0. Of equal titles the first wins.
  const int answer = found == m_buttons.end() ? 0 : int(found - m_buttons.begin());
  log("alert \"%s\" answered \"%s\"", m_title.c_str(), m_buttons[answer].c_str());
  return answer;
}

void AlertView::setHeadlessAnswer(const std::string& buttonTitle) {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_headlessAnswer = buttonTitle;
}

// Hands out a copy, so the caller can go through it while other threads show alerts.
std::vector<AlertView> AlertView::shownAlerts() {
  std::lock_guard<std::mutex> lock(s_mutex);
  return s_shown;
}

void AlertView::forgetShownAlerts() {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_shown.clear();
}

}  // namespace host
