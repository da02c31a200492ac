#include "SystemdTimers.h"

#include <host/Application.h>
#include <host/Clock.h>
#include <host/DesktopNotifications.h>
#include <host/Digest.h>
#include <host/Json.h>
#include <host/KeptFile.h>
#include <host/LocalNotifications.h>
#include <host/Log.h>
#include <host/Paths.h>
#include <io/AtomicFile.h>
#include <io/RegularFile.h>

#include <glib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>

namespace host {

namespace {

using nlohmann::json;

const int FILE_VERSION = 1;
// A schedule of MAX_SCHEDULED notifications with long texts fits: a larger file is not one this
// program wrote, and is not read into memory.
const size_t MAX_FILE_BYTES = 4 << 20;
// Around the entries save() writes the version and the list's brackets, and between them ",\n".
const size_t MOST_FRAME_BYTES = 64;
static_assert(LocalNotificationScheduler::MAX_SCHEDULED * (LocalNotificationScheduler::MAX_ENTRY_BYTES + 2) +
                      MOST_FRAME_BYTES <=
                  MAX_FILE_BYTES,
              "a full schedule is read back");

json toJson(const LocalNotification& n) {
  json entry = {{"identifier", n.identifier},
                {"fireDate", n.fireDate},
                {"inDefaultTimeZone", n.inDefaultTimeZone},
                {"alertBody", n.alertBody},
                {"soundName", n.soundName},
                {"applicationIconBadgeNumber", n.applicationIconBadgeNumber}};
  if (n.alertAction) entry["alertAction"] = *n.alertAction;
  if (n.userInfo) entry["userInfo"] = *n.userInfo;
  return entry;
}

// The notification's entry in the file.
std::string entryText(const LocalNotification& n) {
  return toJson(n).dump(1, ' ', false, json::error_handler_t::replace);
}

// Cuts the notification's body to MAX_BODY_BYTES, before the character that would cross it, and
// answers its entry in the file; nothing when that would take more than MAX_ENTRY_BYTES.
std::optional<std::string> boundedEntry(LocalNotification& notification) {
  std::string& body = notification.alertBody;
  if (body.size() > LocalNotificationScheduler::MAX_BODY_BYTES) {
    size_t end = LocalNotificationScheduler::MAX_BODY_BYTES;
    while (end > 0 && (static_cast<unsigned char>(body[end]) & 0xC0) == 0x80) --end;  // inside a character
    log("local notifications: a message of %zu bytes is cut to its first %zu", body.size(), end);
    body.resize(end);
  }
  std::string text = entryText(notification);
  if (text.size() <= LocalNotificationScheduler::MAX_ENTRY_BYTES) return text;
  log("local notifications: a notification taking %zu bytes (more than %zu) is not kept", text.size(),
      LocalNotificationScheduler::MAX_ENTRY_BYTES);
  return std::nullopt;
}

// The integer under key as this program writes it: a JSON integer within T's range (the library's
// own conversion takes a fraction or a number out of range without a word, and converting those is
// undefined).
template <class T>
T integerField(const json& entry, const char* key) {
  const json& value = entry.at(key);
  if (value.is_number_unsigned()) {
    const uint64_t number = value.get<uint64_t>();
    if (number <= uint64_t(std::numeric_limits<T>::max())) return T(number);
  } else if (value.is_number_integer()) {
    const int64_t number = value.get<int64_t>();
    if (number >= int64_t(std::numeric_limits<T>::min()) &&
        (number < 0 || uint64_t(number) <= uint64_t(std::numeric_limits<T>::max())))
      return T(number);
  }
  throw std::invalid_argument(std::string(key) + " is no integer this program writes");
}

// Throws std::exception for an entry that is not one this program wrote.
LocalNotification fromJson(const json& entry) {
  LocalNotification n;
  n.identifier = integerField<uint64_t>(entry, "identifier");
  n.fireDate = integerField<int64_t>(entry, "fireDate");
  n.inDefaultTimeZone = entry.at("inDefaultTimeZone").get<bool>();
  n.alertBody = entry.at("alertBody").get<std::string>();
  n.soundName = entry.at("soundName").get<std::string>();
  n.applicationIconBadgeNumber = integerField<int>(entry, "applicationIconBadgeNumber");
  if (entry.contains("alertAction")) n.alertAction = entry["alertAction"].get<std::string>();
  if (entry.contains("userInfo")) n.userInfo = entry["userInfo"].get<std::map<std::string, std::string>>();
  if (n.identifier == 0) throw std::invalid_argument("a notification without its identifier");
  return n;
}

// The notifications kept in the file's text, oldest first. Throws std::exception for a text this
// program did not write.
std::vector<LocalNotification> parseSchedule(const std::string& text) {
  std::string whyNot;
  const std::optional<json> schedule = parseJsonDocument(text, MAX_JSON_DEPTH, &whyNot);
  if (!schedule) throw std::invalid_argument(whyNot);
  if (schedule->at("version").get<int>() != FILE_VERSION) throw std::invalid_argument("an unknown version");
  std::vector<LocalNotification> notifications;
  for (const json& entry : schedule->at("notifications")) notifications.push_back(fromJson(entry));
  return notifications;
}

// Keeps the soonest MAX_SCHEDULED of notifications, as the system does; says how many went.
void keepSoonest(std::vector<LocalNotification>& notifications, const std::string& path) {
  const size_t most = LocalNotificationScheduler::MAX_SCHEDULED;
  if (notifications.size() <= most) return;
  std::stable_sort(
      notifications.begin(), notifications.end(),
      [](const LocalNotification& a, const LocalNotification& b) { return a.fireDate < b.fireDate; });
  log("local notifications: the schedule %s holds %zu notifications; the %zu latest are dropped",
      path.c_str(), notifications.size(), notifications.size() - most);
  notifications.resize(most);
}

void showOnDesktop(const LocalNotification& notification) {
  showDesktopNotification(
      {Application::shared().displayName(), notification.alertBody, notification.soundName});
}

// As the system does for a notification that came due while the application was not in front.
void takeBadge(const LocalNotification& notification) {
  if (notification.applicationIconBadgeNumber > 0)
    Application::shared().setApplicationIconBadgeNumber(notification.applicationIconBadgeNumber);
}

// The program a timer shows a notification with, or "" (logged once) when it is not installed.
const std::string& notifySendPath() {
  static const std::string path = [] {
    gchar* found = g_find_program_in_path("notify-send");
    const std::string result = found ? found : "";
    g_free(found);
    if (result.empty())
      log("local notifications: notify-send is not installed; notifications due while the program is not "
          "running wait for its next start");
    return result;
  }();
  return path;
}

// notify-send as showOnDesktop asks the desktop; the text is an argument of its own, after "--".
std::vector<std::string> notifySendCommand(const std::string& program,
                                           const LocalNotification& notification) {
  const std::string title = Application::shared().displayName();
  const std::string sound = desktopSoundName(notification.soundName);
  return {program,
          "--app-name=" + title,
          sound.empty() ? "--hint=boolean:suppress-sound:true" : "--hint=string:sound-name:" + sound,
          "--",
          title,
          desktopBody(notification.alertBody)};
}

bool takeMark(const std::string& mark) {
  return std::remove(mark.c_str()) == 0;
}

}  // namespace

LocalNotificationScheduler::LocalNotificationScheduler() : m_kept("local notifications", MAX_FILE_BYTES) {}

LocalNotificationScheduler& LocalNotificationScheduler::shared() {
  static LocalNotificationScheduler scheduler;
  return scheduler;
}

LocalNotificationScheduler::~LocalNotificationScheduler() {
  for (const Entry& entry : m_scheduled) RunLoop::main().cancelTimer(entry.timer);
}

std::vector<LocalNotification> LocalNotificationScheduler::restore(const std::string& path) {
  for (const Entry& entry : m_scheduled) RunLoop::main().cancelTimer(entry.timer);
  m_scheduled.clear();
  m_file = path;
  std::vector<LocalNotification> kept;
  // One whose read failed may be whole: this run's list is then kept in memory alone.
  const io::ReadResult<std::string> text = m_kept.read(path);
  try {
    if (text.value) kept = parseSchedule(*text.value);
  } catch (const std::exception& e) {
    m_kept.setAside(path, e.what());
  }
  keepSoonest(kept, path);
  std::vector<LocalNotification> missed;
  const int64_t now = Clock::now();
  for (LocalNotification& notification : kept) {
    m_nextIdentifier = std::max(m_nextIdentifier, notification.identifier + 1);
    std::optional<std::string> text = boundedEntry(notification);
    if (!text) continue;
    if (notification.fireDate <= now) {
      if (!takeMark(shownMark(notification))) showOnDesktop(notification);
      takeBadge(notification);
      missed.push_back(notification);
    } else {
      arm(notification, std::move(*text));
      handOver(notification);
    }
  }
  save();
  return missed;
}

uint64_t LocalNotificationScheduler::schedule(const LocalNotification& notification) {
  LocalNotification scheduled = notification;
  scheduled.identifier = takeIdentifier();
  std::optional<std::string> text = boundedEntry(scheduled);
  if (!text) return 0;
  arm(scheduled, std::move(*text));
  if (m_scheduled.size() > MAX_SCHEDULED) dropLatest();
  if (find(scheduled.identifier) != m_scheduled.end()) handOver(scheduled);
  save();
  return scheduled.identifier;
}

// After the largest identifier, numbering starts again at 1, past those still in the list.
uint64_t LocalNotificationScheduler::takeIdentifier() {
  while (m_nextIdentifier == 0 || find(m_nextIdentifier) != m_scheduled.end()) ++m_nextIdentifier;
  return m_nextIdentifier++;
}

void LocalNotificationScheduler::arm(const LocalNotification& notification, std::string text) {
  const uint64_t identifier = notification.identifier;
  const int64_t now = Clock::now();
  const int64_t delay = notification.fireDate > now ? addMicros(notification.fireDate, -now) : 0;
  const RunLoop::TimerId timer =
      RunLoop::main().addTimer(delay, false, [this, identifier] { deliver(identifier); });
  m_scheduled.push_back(Entry{notification, std::move(text), timer});
}

// The system keeps the soonest notifications: of the latest, the one scheduled last goes.
void LocalNotificationScheduler::dropLatest() {
  auto latest = m_scheduled.begin();
  for (auto entry = m_scheduled.begin(); entry != m_scheduled.end(); ++entry) {
    if (entry->notification.fireDate >= latest->notification.fireDate) latest = entry;
  }
  RunLoop::main().cancelTimer(latest->timer);
  withdraw(latest->notification);
  m_scheduled.erase(latest);
}

std::vector<LocalNotification> LocalNotificationScheduler::scheduledNotifications() const {
  std::vector<LocalNotification> notifications;
  for (const Entry& entry : m_scheduled) notifications.push_back(entry.notification);
  return notifications;
}

bool LocalNotificationScheduler::cancel(uint64_t identifier) {
  auto it = find(identifier);
  if (it == m_scheduled.end()) return false;
  RunLoop::main().cancelTimer(it->timer);
  withdraw(it->notification);
  m_scheduled.erase(it);
  save();
  return true;
}

void LocalNotificationScheduler::cancelAll() {
  for (const Entry& entry : m_scheduled) {
    RunLoop::main().cancelTimer(entry.timer);
    withdraw(entry.notification);
  }
  m_scheduled.clear();
  save();
}

std::vector<LocalNotificationScheduler::Entry>::iterator LocalNotificationScheduler::find(
    uint64_t identifier) {
  return std::find_if(m_scheduled.begin(), m_scheduled.end(),
                      [&](const Entry& e) { return e.notification.identifier == identifier; });
}

// An application in front hears of it itself; otherwise the desktop shows it as well.
void LocalNotificationScheduler::deliver(uint64_t identifier) {
  auto it = find(identifier);
  if (it == m_scheduled.end()) return;
  const LocalNotification notification = it->notification;
  m_scheduled.erase(it);
  save();
  withdraw(notification);
  if (!Application::shared().isActive()) {
    showOnDesktop(notification);
    takeBadge(notification);
  }
  if (ApplicationDelegate* delegate = Application::shared().delegate())
    delegate->didReceiveLocalNotification(notification);
}

bool LocalNotificationScheduler::keepsList() const {
  return !m_file.empty() && !m_kept.isUnread(m_file);
}

void LocalNotificationScheduler::save() {
  if (!keepsList()) return;
  std::string text = "{\"version\": " + std::to_string(FILE_VERSION) + ", \"notifications\": [";
  for (const Entry& entry : m_scheduled) {
    text += &entry == &m_scheduled.front() ? "\n" : ",\n";
    text += entry.text;
  }
  text += "\n]}\n";
  m_kept.replace(m_file, text);
}

void LocalNotificationScheduler::handOver(const LocalNotification& notification) const {
  if (!keepsList() || notifySendPath().empty()) return;
  systemd::Timer timer;
  timer.name = timerName(notification);
  timer.description = Application::shared().displayName() + ": a notification";
  timer.time = addMicros(notification.fireDate, TIMER_DELAY_MICROS);
  timer.command = notifySendCommand(notifySendPath(), notification);
  timer.followUp = {"/usr/bin/touch", "--", shownMark(notification)};
  // The desktop that was asked to run it.
  if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS"))
    timer.environment.push_back(std::string("DBUS_SESSION_BUS_ADDRESS=") + bus);
  systemd::startTimer(timer);
}

void LocalNotificationScheduler::withdraw(const LocalNotification& notification) const {
  if (!keepsList()) return;
  systemd::stopTimer(timerName(notification));
  takeMark(shownMark(notification));
}

// Of the application, the list (users and test runs keep lists of their own) and the
// notification: nothing of the notification's own text.
std::string LocalNotificationScheduler::timerName(const LocalNotification& notification) const {
  const size_t MOST_NAME_CHARACTERS = 64;
  const std::string list = hexDigits(sha1(m_file.data(), m_file.size())).substr(0, 16);
  return systemd::unitNamePart(Paths::applicationName().substr(0, MOST_NAME_CHARACTERS)) + "-notification-" +
         list + "-" + std::to_string(notification.identifier);
}

std::string LocalNotificationScheduler::shownMark(const LocalNotification& notification) const {
  return m_file + "." + std::to_string(notification.identifier) + ".shown";
}

}  // namespace host
