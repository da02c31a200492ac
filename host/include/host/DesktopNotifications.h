#ifndef HOST_DESKTOPNOTIFICATIONS_H
#define HOST_DESKTOPNOTIFICATIONS_H

#include <string>

namespace host {

// A notification for the desktop's notification service (org.freedesktop.Notifications on the
// session bus).
struct DesktopNotification {
  std::string title;  // the application's name, also given as the sender's
  std::string body;   // plain text, shown as it is (see desktopBody)
  // As a local notification's: empty for a silent one (the desktop is asked to play no sound),
  // LocalNotification::DEFAULT_SOUND_NAME for the sound theme's "message-new-instant", or another
  // name of the sound theme.
  std::string soundName;
};

// Asks the desktop to show the notification. Without a session bus or a notification service, or
// when the service refuses it or gives no answer in time, the notification is written to the log
// instead, with the reason.
void showDesktopNotification(const DesktopNotification& notification);

// text as the notification service takes a body that it is to show as it is: invalid UTF-8
// repaired (U+FFFD in its place), then escaped for the markup that desktops render in bodies.
std::string desktopBody(const std::string& text);

// The sound theme's name of a notification's soundName ("" for none).
std::string desktopSoundName(const std::string& soundName);

}  // namespace host

#endif
