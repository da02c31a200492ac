#ifndef HOST_DESKTOPNOTIFICATIONS_H
#define HOST_DESKTOPNOTIFICATIONS_H

#include <string>

namespace host {

// Shows a notification on the desktop through its notification service (libnotify) when one is on
// the session bus; otherwise, or when the service refuses it, only writes it to the log. Answers
// whether the desktop showed it.
bool showDesktopNotification(const std::string& title, const std::string& body);

}  // namespace host

#endif
