#ifndef PF_IPHONE_APPLICATIONDELEGATE_H
#define PF_IPHONE_APPLICATIONDELEGATE_H

#include <framework/iphone/AppController.h>
#include <host/Application.h>

namespace pf {

// The shell's application delegate; null while the shell does not run.
inline framework::AppController* applicationDelegate() {
  return dynamic_cast<framework::AppController*>(host::Application::shared().delegate());
}

}  // namespace pf

#endif
