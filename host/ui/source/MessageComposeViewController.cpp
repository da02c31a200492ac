#include "StandInSheet.h"

#include <host/Application.h>
#include <host/RunLoop.h>
#include <host/Screen.h>
#include <host/TextMessages.h>
#include <host/ui/MessageComposeViewController.h>

namespace host::ui {

namespace {
MessageComposeViewController::Sender s_sender = MessageComposeViewController::Sender::DESKTOP;
// --text-messages puts the stand-in in the desktop's place.
[[maybe_unused]] const bool s_takesOptions = Application::addOptionsTaker([](const Options& options) {
  MessageComposeViewController::setSender(options.textMessages
                                              ? MessageComposeViewController::Sender::STAND_IN
                                              : MessageComposeViewController::Sender::DESKTOP);
});

std::string joined(const std::vector<std::string>& texts) {
  std::string all;
  // The separator depends on what has gathered so far, so leading empty texts add none: "", "a",
  // "b" gives "a, b".
  for (const std::string& text : texts) all += (all.empty() ? "" : ", ") + text;
  return all;
}
}  // namespace

bool MessageComposeViewController::canSendText() {
  switch (s_sender) {
    case Sender::DESKTOP:
      return TextMessages::canSend();
    case Sender::STAND_IN:
      return true;
    case Sender::NONE:
      break;
  }
  return false;
}

MessageComposeViewController::Sender MessageComposeViewController::sender() {
  return s_sender;
}

void MessageComposeViewController::setSender(Sender sender) {
  s_sender = sender;
}

void MessageComposeViewController::finish(Result result) {
  if (m_delegate) m_delegate->messageComposeViewControllerDidFinishWithResult(*this, result);
}

void MessageComposeViewController::send() {
  // TextMessages::send is reached for DESKTOP only; with NONE the result is a failure.
  const bool handedOver = s_sender == Sender::STAND_IN ||
                          (s_sender == Sender::DESKTOP && TextMessages::send(m_recipients, m_body));
  finish(handedOver ? RESULT_SENT : RESULT_FAILED);
}

void MessageComposeViewController::loadView() {
  Ref<StandInSheet> sheet = make<StandInSheet>(Screen::main().applicationFrame(), "New Message", "Cancel",
                                               [this] { finish(RESULT_CANCELLED); });
  // The rows show the recipients and body as they are when the view loads, while send reads the
  // members again when tapped.
  sheet->addRow("To: " + joined(m_recipients));
  sheet->addRow(m_body);
  sheet->addRow("Send", [this] { send(); });
  setView(sheet);
}

void MessageComposeViewController::viewWillAppear(bool) {
  if (canSendText()) return;
  // The failure goes through the run loop rather than out of the middle of viewWillAppear; the
  // captured reference keeps the controller alive until then.
  const Ref<MessageComposeViewController> keep(this);
  RunLoop::main().perform([keep] { keep->finish(RESULT_FAILED); });
}

}  // namespace host::ui
