#ifndef HOST_UI_RESPONDER_H
#define HOST_UI_RESPONDER_H

#include <host/ui/Object.h>

#include <vector>

namespace host::ui {

class Event;
class Touch;

using TouchSet = std::vector<Ref<Touch>>;

// An object on the responder chain: touches it does not handle go on to its next responder (a
// view's controller, else its superview; the window's is nobody). One responder at a time is
// the first responder, which receives typed text.
class Responder : public Object {
 public:
  ~Responder() override;

  virtual Responder* nextResponder() const { return nullptr; }

  // By default each hands the touches on to the next responder.
  virtual void touchesBegan(const TouchSet& touches, Event* event);
  virtual void touchesMoved(const TouchSet& touches, Event* event);
  virtual void touchesEnded(const TouchSet& touches, Event* event);
  virtual void touchesCancelled(const TouchSet& touches, Event* event);

  static Responder* firstResponder() { return sm_firstResponder; }
  bool isFirstResponder() const { return sm_firstResponder == this; }
  virtual bool canBecomeFirstResponder() const { return false; }
  virtual bool canResignFirstResponder() const { return true; }
  // Asks the current first responder to resign first; answers whether this one is it now.
  virtual bool becomeFirstResponder();
  // Answers whether this one gave the role up (true when it did not hold it).
  virtual bool resignFirstResponder();

 protected:
  // Told after the role was taken or given up.
  virtual void didBecomeFirstResponder() {}
  virtual void didResignFirstResponder() {}

 private:
  static Responder* sm_firstResponder;
};

}  // namespace host::ui

#endif
