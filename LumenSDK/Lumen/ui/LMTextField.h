#ifndef LMTEXTFIELD_H
#define LMTEXTFIELD_H

#include <host/ui/TextField.h>

// A text field that can also hand its touches on: with passThroughEvents set, the next responder
// sees each touch's beginning and end before the field handles it.
class LMTextField : public host::ui::TextField {
 public:
  explicit LMTextField(const host::Rect& frame = host::Rect{}) : TextField(frame) {}

  bool passThroughEvents() const { return m_passThroughEvents; }
  void setPassThroughEvents(bool passes) { m_passThroughEvents = passes; }

  void touchesBegan(const host::ui::TouchSet& touches, host::ui::Event* event) override;
  void touchesEnded(const host::ui::TouchSet& touches, host::ui::Event* event) override;

 private:
  bool m_passThroughEvents = false;
};

#endif
