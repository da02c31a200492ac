#ifndef HOST_LOCALNOTIFICATIONS_H
#define HOST_LOCALNOTIFICATIONS_H

#include <host/KeptFile.h>
#include <host/RunLoop.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace host {

// A notification the application schedules for itself.
struct LocalNotification {
  static constexpr const char* DEFAULT_SOUND_NAME = "default";

  int64_t fireDate = 0;  // microseconds since the epoch, by Clock
  bool inDefaultTimeZone = false;
  std::string alertBody;
  std::optional<std::string> alertAction;
  std::string soundName;  // empty: silent
  int applicationIconBadgeNumber = 0;
  std::optional<std::map<std::string, std::string>> userInfo;
  uint64_t identifier = 0;  // given when scheduled
};

// The system's list of an application's scheduled local notifications, kept across runs in
// FILE_NAME of the user data folder (written whole after every change) once restore() named it.
// Like the system, it keeps the MAX_SCHEDULED soonest notifications and drops the latest. A
// notification that comes due while the application runs leaves the list and goes to the
// application delegate's didReceiveLocalNotification on the main run loop; while the application
// is not active it is also shown on the desktop (see DesktopNotifications.h) and its badge number
// becomes the application's.
//
// What the list keeps of a notification is bounded, so that the file always holds what it is to
// hold and every text fits on a command line: an alertBody longer than MAX_BODY_BYTES is cut there
// (before the character that would cross it), and a notification that would still take more than
// MAX_ENTRY_BYTES of the file (a long event name, say) is refused; each is logged.
//
// A kept list's notifications still to come are also handed to the user's systemd as timers
// (TIMER_DELAY_MICROS after their time, so that a running program delivers them first and stops the
// timer) that show them on the desktop with notify-send when the program is not running, and then
// leave a mark beside the file (its name, the identifier and ".shown"). restore() shows the others
// that came due while the program was not running: those without a mark, because no user systemd
// took their timers, notify-send is missing, the desktop did not show them or the session ended
// before their time.
class LocalNotificationScheduler {
 public:
  static constexpr const char* FILE_NAME = "LocalNotifications.json";
  static constexpr size_t MAX_SCHEDULED = 64;
  static constexpr int64_t TIMER_DELAY_MICROS = 1000000;
  static constexpr size_t MAX_BODY_BYTES = 4096;
  static constexpr size_t MAX_ENTRY_BYTES = 64000;

  static LocalNotificationScheduler& shared();
  LocalNotificationScheduler();
  ~LocalNotificationScheduler();
  LocalNotificationScheduler(const LocalNotificationScheduler&) = delete;
  LocalNotificationScheduler& operator=(const LocalNotificationScheduler&) = delete;

  // Takes up the list kept in the file at path from earlier runs: arms those still to come (and
  // hands them to the user's systemd again, which may have ended since) and answers, left out of
  // the list and shown on the desktop unless their timers did, those that came due in between (of a
  // file holding more than MAX_SCHEDULED, only the soonest count). A damaged file, or anything but
  // a regular file at path, is reported and set aside as path.damaged-TIME (host/KeptFile.h) and the
  // list starts empty; of a file that an earlier version wrote, bodies are cut and notifications
  // dropped as schedule() would. Changes are written to path from then on, unless reading the file
  // failed (too many open files, an I/O error): it is then left as it is, with one line, and the
  // list is kept in this run alone (not written, nor handed to the user's systemd).
  std::vector<LocalNotification> restore(const std::string& path);

  // Answers the identifier given to the scheduled copy, or 0 when the notification is refused (see
  // above); with MAX_SCHEDULED scheduled already, the latest to come is dropped (which may be this
  // one).
  uint64_t schedule(const LocalNotification& notification);
  // In the order they were scheduled.
  std::vector<LocalNotification> scheduledNotifications() const;
  // Answers whether a notification with that identifier was scheduled.
  bool cancel(uint64_t identifier);
  void cancelAll();

 private:
  struct Entry {
    LocalNotification notification;
    std::string text;  // in the file
    RunLoop::TimerId timer;
  };
  std::vector<Entry> m_scheduled;
  uint64_t m_nextIdentifier = 1;
  std::string m_file;  // empty: the list is not kept
  KeptFile m_kept;

  std::vector<Entry>::iterator find(uint64_t identifier);
  uint64_t takeIdentifier();
  void arm(const LocalNotification& notification, std::string text);
  void dropLatest();
  void deliver(uint64_t identifier);
  // Whether the list is kept in m_file: one was given, and it read.
  bool keepsList() const;
  void save();
  // The user's systemd's timer of a notification of the kept list: started for one still to come,
  // stopped when it leaves the list before its time.
  void handOver(const LocalNotification& notification) const;
  void withdraw(const LocalNotification& notification) const;
  std::string timerName(const LocalNotification& notification) const;
  // Where the timer marks that it showed the notification.
  std::string shownMark(const LocalNotification& notification) const;
};

}  // namespace host

#endif
