#include "StandInSheet.h"

#include <host/Application.h>
#include <host/RunLoop.h>
#include <host/Screen.h>
#include <host/ui/MessageComposeViewController.h>

namespace host::ui {

namespace {
bool s_canSendText = false;
// --text-messages lets it send.
[[maybe_unused]] const bool s_takesOptions = Application::addOptionsTaker(
    [](const Options& options) { MessageComposeViewController::setCanSendText(options.textMessages); });

std::string joined(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& text : texts) all += (all.empty() ? "" : ", ") + text;
  return all;
}
}  // namespace

bool MessageComposeViewController::canSendText() {
  return s_canSendText;
}

void MessageComposeViewController::setCanSendText(bool can) {
  s_canSendText = can;
}

void MessageComposeViewController::finish(Result result) {
  if (m_delegate) m_delegate->messageComposeViewControllerDidFinishWithResult(*this, result);
}

void MessageComposeViewController::loadView() {
  Ref<StandInSheet> sheet = make<StandInSheet>(Screen::main().applicationFrame(), "New Message", "Cancel",
                                               [this] { finish(RESULT_CANCELLED); });
  sheet->addRow("To: " + joined(m_recipients));
  sheet->addRow(m_body);
  sheet->addRow("Send", [this] { finish(RESULT_SENT); });
  setView(sheet);
}

void MessageComposeViewController::viewWillAppear(bool) {
  if (canSendText()) return;
  const Ref<MessageComposeViewController> keep(this);
  RunLoop::main().perform([keep] { keep->finish(RESULT_FAILED); });
}

}  // namespace host::ui
