#ifndef HOST_UI_MESSAGECOMPOSEVIEWCONTROLLER_H
#define HOST_UI_MESSAGECOMPOSEVIEWCONTROLLER_H

// Stand-in for the phone's text-message composer. Whether text messages can be sent is a setting
// (off by default). Its screen shows the recipients and the body with "Cancel" and "Send"; sending
// sends nothing anywhere, it only answers SENT. finish is that answer for tests and callers
// without a pointer. Shown while text messages cannot be sent, it answers FAILED on the next
// run-loop turn, without waiting for the user. What it cannot do: deliver messages, edit the body or the
// recipients.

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

  static bool canSendText();
  static void setCanSendText(bool can);

  const std::vector<std::string>& recipients() const { return m_recipients; }
  void setRecipients(std::vector<std::string> recipients) { m_recipients = std::move(recipients); }
  const std::string& body() const { return m_body; }
  void setBody(std::string body) { m_body = std::move(body); }
  MessageComposeViewControllerDelegate* messageComposeDelegate() const { return m_delegate; }
  void setMessageComposeDelegate(MessageComposeViewControllerDelegate* delegate) { m_delegate = delegate; }

  // Tells the delegate the result, as the user's cancel or send would.
  void finish(Result result);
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
