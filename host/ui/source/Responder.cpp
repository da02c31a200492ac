/*
 * Passes unhandled touches along the chain of next responders and keeps the single first responder
 * that all responders share. A touch that reaches the end of the chain is dropped.
 */
#include <host/ui/Responder.h>

namespace host::ui {

Responder* Responder::sm_firstResponder = nullptr;

Responder::~Responder() {
  // Keeps the shared pointer from dangling.
  if (sm_firstResponder == this) sm_firstResponder = nullptr;
}

void Responder::touchesBegan(const TouchSet& touches, Event* event) {
  if (Responder* next = nextResponder()) next->touchesBegan(touches, event);
}

void Responder::touchesMoved(const TouchSet& touches, Event* event) {
  if (Responder* next = nextResponder()) next->touchesMoved(touches, event);
}

void Responder::touchesEnded(const TouchSet& touches, Event* event) {
  if (Responder* next = nextResponder()) next->touchesEnded(touches, event);
}

void Responder::touchesCancelled(const TouchSet& touches, Event* event) {
  if (Responder* next = nextResponder()) next->touchesCancelled(touches, event);
}

bool Responder::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  // The old holder must give way first; if it refuses, nothing changes. Its
  // didResignFirstResponder runs before the new holder is stored.
  if (sm_firstResponder && !sm_firstResponder->resignFirstResponder()) return false;
  sm_firstResponder = this;
  didBecomeFirstResponder();
  return true;
}

bool Responder::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  if (!canResignFirstResponder()) return false;
  // Cleared before the hook, which therefore already sees isFirstResponder as false.
  sm_firstResponder = nullptr;
  didResignFirstResponder();
  return true;
}

}  // namespace host::ui
