#ifndef HOST_UI_MESSAGECOMPOSEVIEWCONTROLLER_H
#define HOST_UI_MESSAGECOMPOSEVIEWCONTROLLER_H

// The phone's text-message composer on the desktop. Its screen shows the recipients and the body
// with "Cancel" and "Send"; Send hands the message to the sender: by default the desktop's program
// for sms: URIs (host/TextMessages.h), which sends it (SENT once it has the message, FAILED when it
// cannot be started; text can be sent while the desktop has such a program); for tests a stand-in
// that sends nothing and answers SENT (--text-messages); or none. finish is an answer for tests and
// callers without a pointer. Shown while text messages cannot be sent, it answers FAILED on the next
// run-loop turn, without waiting for the user. What it cannot do: edit the body or the recipients,
// or learn whether the desktop's program sent the message.

#include <host/ui/ViewController.h>

#include <string>
#include <vector>

namespace host::ui {

class MessageComposeViewController;

// Not owned by the composer.
class MessageComposeViewControllerDelegate {
 public:
  virtual ~MessageComposeViewControllerDelegate() = default;
  virtual void messageComposeViewControllerDidFinishWithResult(MessageComposeViewController&, int result) = 0;
};

class MessageComposeViewController : public ViewController {
 public:
  enum Result { RESULT_CANCELLED = 0, RESULT_SENT = 1, RESULT_FAILED = 2 };
  enum class Sender { DESKTOP, STAND_IN, NONE };

  static bool canSendText();
  static Sender sender();
  static void setSender(Sender sender);

  const std::vector<std::string>& recipients() const { return m_recipients; }
  void setRecipients(std::vector<std::string> recipients) { m_recipients = std::move(recipients); }
  const std::string& body() const { return m_body; }
  void setBody(std::string body) { m_body = std::move(body); }
  MessageComposeViewControllerDelegate* messageComposeDelegate() const { return m_delegate; }
  void setMessageComposeDelegate(MessageComposeViewControllerDelegate* delegate) { m_delegate = delegate; }

  // Tells the delegate the result, as the user's cancel or send would.
  void finish(Result result);
  // Hands the message to the sender, as the user's Send does, and tells the delegate the result.
  void send();
  void cancelPresentation() override { finish(RESULT_CANCELLED); }

  void loadView() override;
  void viewWillAppear(bool animated) override;

 private:
  std::vector<std::string> m_recipients;
  std::string m_body;
  MessageComposeViewControllerDelegate* m_delegate = nullptr;
};

}  // namespace host::ui

#endif
