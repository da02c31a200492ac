#ifndef PF_COMMON_LAUNCHER_H
#define PF_COMMON_LAUNCHER_H

#include <lang/Object.h>
#include <lang/Ptr.h>
#include <lang/String.h>

namespace pf {

class LauncherImpl;

// Opens URLs with the system.
class Launcher : public lang::Object {
 public:
  Launcher();
  ~Launcher() override;

  // Answers whether the system took the URL (only http, https and mailto URLs are taken).
  bool openURL(const lang::String& url);

 private:
  lang::Ptr<LauncherImpl> m_impl;
};

}  // namespace pf

#endif
