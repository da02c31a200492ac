#ifndef LMSMSVIEWCONTROLLER_H
#define LMSMSVIEWCONTROLLER_H

#include "LMSMSDelegate.h"
#include "LMTestUIViewController.h"

#include <host/ui/MessageComposeViewController.h>
#include <host/ui/ViewController.h>

#include <string>
#include <vector>

// Shows the text-message composer over the game, behind a half-dark veil inside a rotation host on
// the top window, and tells its delegate how it ended. Made by a navigation controller, which
// releases it after the result, or closes it first when it lets go before the result; the veil goes
// with it. Main thread only.
class LMSMSViewController : public host::ui::ViewController,
                            public host::ui::MessageComposeViewControllerDelegate {
 public:
  // delegate is not owned; session must outlive the controller. The composer shows on a later
  // turn, once the view has loaded.
  LMSMSViewController(LMPrivateSession& session, LMSMSDelegate* delegate, std::string body,
                      std::vector<std::string> recipients);
  ~LMSMSViewController() override;

  void loadView() override;
  void viewDidLoad() override;
  bool shouldAutorotateToInterfaceOrientation(host::InterfaceOrientation) override { return true; }

  // Presents the composer, or reports a failure when text messages cannot be sent here.
  void displaySMSView();
  // Dismisses the composer, then hands its result on.
  void messageComposeViewControllerDidFinishWithResult(host::ui::MessageComposeViewController& composer,
                                                       int result) override;
  // Takes the composer down at once and tells no one: for an owner that lets go before the result.
  // (A composer still shown would keep this controller, its host and the session's orientation
  // notices alive after the owner.)
  void close();

  const std::string& body() const { return m_smsBody; }
  const std::vector<std::string>& recipients() const { return m_smsRecipients; }
  LMTestUIViewController* rotationHost() const { return m_testViewController.get(); }

 private:
  LMSMSDelegate* m_smsDelegate;
  std::string m_smsBody;
  std::vector<std::string> m_smsRecipients;
  host::ui::Ref<LMTestUIViewController> m_testViewController;

  // The last thing done: the delegate may release this controller.
  void report(int result);
};

#endif
