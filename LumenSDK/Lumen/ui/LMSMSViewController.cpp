/*
 * Carries one text message from construction to result. The constructor hangs the veil in the
 * rotation host, loading the view queues displaySMSView on the main run loop, and both a failed
 * start and the composer's finish callback end in report(). close() cuts that path short by
 * dropping the delegate and the queued call.
 */
#include "LMSMSViewController.h"

#include "LMSessionLog.h"

#include <host/Device.h>
#include <host/RunLoop.h>
#include <host/Screen.h>

namespace {
const float VEIL_ALPHA = 0.5f;
}  // namespace

LMSMSViewController::LMSMSViewController(LMPrivateSession& session, LMSMSDelegate* delegate, std::string body,
                                         std::vector<std::string> recipients)
    : m_smsDelegate(delegate),
      m_smsBody(std::move(body)),
      m_smsRecipients(std::move(recipients)),
      m_testViewController(host::ui::make<LMTestUIViewController>(session)) {
  host::ui::View& rotationHostView = *m_testViewController->view();
  rotationHostView.addSubview(view());
  rotationHostView.bringSubviewToFront(view());
}

LMSMSViewController::~LMSMSViewController() {
  host::RunLoop::main().cancelPerforms(this);
  // Always taken down, wherever a navigation controller moved it: the veil must not outlive us.
  if (isViewLoaded()) view()->removeFromSuperview();
}

void LMSMSViewController::loadView() {
  auto veil = host::ui::make<host::ui::View>(host::Screen::main().applicationFrame());
  veil->setAutoresizingMask(host::ui::View::FLEXIBLE_WIDTH | host::ui::View::FLEXIBLE_HEIGHT);
  veil->setBackgroundColor(host::ui::Color::black());
  veil->setOpaque(false);
  veil->setAlpha(VEIL_ALPHA);
  setView(veil);
}

void LMSMSViewController::viewDidLoad() {
  // Queued under this as its key, so that close() and the destructor can cancel it. Run at once, a
  // failure could reach the delegate while the constructor is still working, before the owner
  // holds the controller.
  host::RunLoop::main().perform([this] { displaySMSView(); }, this);
}

void LMSMSViewController::displaySMSView() {
  // The platform makes no composer where text messages cannot be sent.
  if (!host::ui::MessageComposeViewController::canSendText()) {
    LMSessionLog::error("Failed to create SMS view controller");
    report(LMSMSDelegate::RESULT_FAILED);
    return;
  }
  auto composer = host::ui::make<host::ui::MessageComposeViewController>();
  composer->setMessageComposeDelegate(this);
  composer->setRecipients(m_smsRecipients);
  composer->setBody(m_smsBody);
  if (host::Device::userInterfaceIdiom() == host::USER_INTERFACE_IDIOM_PAD)
    composer->setModalPresentationStyle(host::ui::ViewController::MODAL_FORM_SHEET);
  presentModalViewController(composer, true);
}

void LMSMSViewController::messageComposeViewControllerDidFinishWithResult(
    host::ui::MessageComposeViewController&, int result) {
  // Dismissed before the report, since after report() this controller may be gone.
  dismissModalViewControllerAnimated(true);
  report(result);
}

void LMSMSViewController::close() {
  // Cleared first, so that nothing set off by the steps below can still reach the delegate through
  // report().
  m_smsDelegate = nullptr;
  host::RunLoop::main().cancelPerforms(this);
  // The cast gives null when no composer is up yet, as when close() comes before the queued
  // displaySMSView.
  if (auto* composer = dynamic_cast<host::ui::MessageComposeViewController*>(modalViewController()))
    composer->setMessageComposeDelegate(nullptr);
  dismissModalViewControllerAnimated(false);
}

void LMSMSViewController::report(int result) {
  if (m_smsDelegate) m_smsDelegate->SMSCompletedWithResult(result);
}
