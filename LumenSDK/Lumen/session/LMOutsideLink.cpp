#include "LMOutsideLink.h"

#include "LMSessionLog.h"

#include <host/URLOpener.h>
#include <host/ui/AlertView.h>

namespace {

const char* const ALERT_TITLE = "Cannot Open Link";

}  // namespace

void openOutsideLink(const std::string& url) {
  if (!host::isOpenableURL(url)) {
    LMSessionLog::error("Not opening a link outside the client");
    return;
  }
  // The answer needs nothing of the client, which may have gone by then.
  host::openURL(url, [url](bool opened) {
    if (opened) return;
    host::ui::make<host::ui::AlertView>(ALERT_TITLE, "No program on this computer could open " + url + ".",
                                        nullptr, "OK")
        ->show();
  });
}
