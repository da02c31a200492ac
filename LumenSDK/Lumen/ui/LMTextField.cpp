/*
 * Forwarding a touch is an addition to the field's own handling: the base method runs either way,
 * and without a next responder the forwarding is simply skipped.
 */
#include "LMTextField.h"

void LMTextField::touchesBegan(const host::ui::TouchSet& touches, host::ui::Event* event) {
  if (m_passThroughEvents) {
    if (host::ui::Responder* next = nextResponder()) next->touchesBegan(touches, event);
  }
  TextField::touchesBegan(touches, event);
}

void LMTextField::touchesEnded(const host::ui::TouchSet& touches, host::ui::Event* event) {
  if (m_passThroughEvents) {
    if (host::ui::Responder* next = nextResponder()) next->touchesEnded(touches, event);
  }
  TextField::touchesEnded(touches, event);
}
