// The application's kept local notifications in the user data folder: any bytes are taken up as a
// schedule or set aside, and the list that results is written back and answers.
#include "FuzzFolder.h"

#include <host/LocalNotifications.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The folder every input is read in, with no desktop and no user systemd to hand notifications to.
const FuzzFolder& folder() {
  static const FuzzFolder folder("local_notifications");
  static const bool prepared = [] {
    for (const char* variable : {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"}) unsetenv(variable);
    return true;
  }();
  (void)prepared;
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  const std::string path = folder().path() + "/" + host::LocalNotificationScheduler::FILE_NAME;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  host::LocalNotificationScheduler scheduler;
  scheduler.restore(path);
  for (const host::LocalNotification& notification : scheduler.scheduledNotifications())
    scheduler.cancel(notification.identifier);
  folder().clear();
  return 0;
}
