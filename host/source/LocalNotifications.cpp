#include <host/Application.h>
#include <host/Clock.h>
#include <host/DesktopNotifications.h>
#include <host/LocalNotifications.h>
#include <host/Log.h>
#include <host/Paths.h>
#include <io/AtomicFile.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace host {

namespace {

using nlohmann::json;

const int FILE_VERSION = 1;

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

// Throws json::exception for an entry that is not one this program wrote.
LocalNotification fromJson(const json& entry) {
  LocalNotification n;
  n.identifier = entry.at("identifier").get<uint64_t>();
  n.fireDate = entry.at("fireDate").get<int64_t>();
  n.inDefaultTimeZone = entry.at("inDefaultTimeZone").get<bool>();
  n.alertBody = entry.at("alertBody").get<std::string>();
  n.soundName = entry.at("soundName").get<std::string>();
  n.applicationIconBadgeNumber = entry.at("applicationIconBadgeNumber").get<int>();
  if (entry.contains("alertAction")) n.alertAction = entry["alertAction"].get<std::string>();
  if (entry.contains("userInfo")) n.userInfo = entry["userInfo"].get<std::map<std::string, std::string>>();
  if (n.identifier == 0) throw std::invalid_argument("a notification without its identifier");
  return n;
}

// The notifications kept in the file, oldest first; none when there is no file. Throws
// std::exception for a file that cannot be read as this program wrote it.
std::vector<LocalNotification> readSchedule(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  const json schedule = json::parse(text.str());
  if (schedule.at("version").get<int>() != FILE_VERSION) throw std::invalid_argument("an unknown version");
  std::vector<LocalNotification> notifications;
  for (const json& entry : schedule.at("notifications")) notifications.push_back(fromJson(entry));
  return notifications;
}

void setAside(const std::string& path, const char* reason) {
  const std::string aside = path + ".damaged";
  log("local notifications: the schedule %s is damaged (%s); set aside as %s", path.c_str(), reason,
      aside.c_str());
  if (std::rename(path.c_str(), aside.c_str()) != 0)
    log("local notifications: cannot set aside %s; it is replaced", path.c_str());
}

void showOnDesktop(const LocalNotification& notification) {
  showDesktopNotification(Paths::applicationName(), notification.alertBody);
}

}  // namespace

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
  try {
    kept = readSchedule(path);
  } catch (const std::exception& e) {
    setAside(path, e.what());
  }
  std::vector<LocalNotification> missed;
  const int64_t now = Clock::now();
  for (const LocalNotification& notification : kept) {
    m_nextIdentifier = std::max(m_nextIdentifier, notification.identifier + 1);
    if (notification.fireDate <= now) {
      showOnDesktop(notification);
      missed.push_back(notification);
    } else {
      arm(notification);
    }
  }
  save();
  return missed;
}

uint64_t LocalNotificationScheduler::schedule(const LocalNotification& notification) {
  LocalNotification scheduled = notification;
  scheduled.identifier = m_nextIdentifier++;
  arm(scheduled);
  save();
  return scheduled.identifier;
}

void LocalNotificationScheduler::arm(const LocalNotification& notification) {
  const uint64_t identifier = notification.identifier;
  const int64_t delay = std::max<int64_t>(0, notification.fireDate - Clock::now());
  const RunLoop::TimerId timer =
      RunLoop::main().addTimer(delay, false, [this, identifier] { deliver(identifier); });
  m_scheduled.push_back(Entry{notification, timer});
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
  m_scheduled.erase(it);
  save();
  return true;
}

void LocalNotificationScheduler::cancelAll() {
  for (const Entry& entry : m_scheduled) RunLoop::main().cancelTimer(entry.timer);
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
  if (!Application::shared().isActive()) showOnDesktop(notification);
  if (ApplicationDelegate* delegate = Application::shared().delegate())
    delegate->didReceiveLocalNotification(notification);
}

void LocalNotificationScheduler::save() const {
  if (m_file.empty()) return;
  json entries = json::array();
  for (const Entry& entry : m_scheduled) entries.push_back(toJson(entry.notification));
  const std::string text = json{{"version", FILE_VERSION}, {"notifications", entries}}.dump(
                               1, ' ', false, json::error_handler_t::replace) +
                           "\n";
  if (!io::writeWholeFile(m_file, text.data(), text.size()))
    log("local notifications: cannot write the schedule %s", m_file.c_str());
}

}  // namespace host
