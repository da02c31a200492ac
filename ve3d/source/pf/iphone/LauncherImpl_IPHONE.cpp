/*
 * Opens a URL through the host platform: Launcher forwards to LauncherImpl, which passes on the
 * result of host::openURL.
 */
#include <pf/common/Launcher.h>

#include <host/URLOpener.h>

namespace pf {

class LauncherImpl : public lang::Object {
 public:
  bool openURL(const lang::String& url) { return host::openURL(url.c_str()); }
};

Launcher::Launcher() : m_impl(new LauncherImpl) {}

Launcher::~Launcher() = default;

bool Launcher::openURL(const lang::String& url) {
  return m_impl->openURL(url);
}

}  // namespace pf
