#include <host/NotificationCenter.h>
#include <host/RunLoop.h>

namespace host {

NotificationCenter::~NotificationCenter() {
  RunLoop::main().cancelPerforms(this);
}

NotificationCenter& NotificationCenter::defaultCenter() {
  // Never destroyed: it may outlive the main run loop at exit.
  static NotificationCenter* center = new NotificationCenter;
  return *center;
}

void NotificationCenter::addObserver(const void* observer, const std::string& name, const void* sender,
                                     Handler handler) {
  auto registration =
      std::make_shared<Registration>(Registration{observer, name, sender, std::move(handler)});
  std::lock_guard<std::mutex> lock(m_mutex);
  m_registrations.push_back(std::move(registration));
}

void NotificationCenter::removeObserver(const void* observer) {
  removeMatching([observer](const Registration& r) { return r.observer == observer; });
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name, const void* sender) {
  removeMatching([&](const Registration& r) {
    return r.observer == observer && (name.empty() || r.name == name) && (!sender || r.sender == sender);
  });
}

void NotificationCenter::removeMatching(const std::function<bool(const Registration&)>& matches) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto kept = m_registrations.begin();
  for (auto& registration : m_registrations) {
    if (matches(*registration)) {
      registration->removed = true;  // a delivery under way may still hold it
    } else {
      *kept++ = std::move(registration);
    }
  }
  m_registrations.erase(kept, m_registrations.end());
}

bool NotificationCenter::isLive(const Registration& registration) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return !registration.removed;
}

void NotificationCenter::post(const Notification& notification) {
  // Delivered from a snapshot, without the lock, so that observers may add and remove
  // registrations (their own or others') while it runs.
  std::vector<std::shared_ptr<Registration>> recipients;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& registration : m_registrations) {
      if ((registration->name.empty() || registration->name == notification.name) &&
          (!registration->sender || registration->sender == notification.sender)) {
        recipients.push_back(registration);
      }
    }
  }
  for (const auto& registration : recipients) {
    if (isLive(*registration)) registration->handler(notification);
  }
}

void NotificationCenter::postOnMain(Notification notification) {
  RunLoop::main().perform([this, notification = std::move(notification)] { post(notification); }, this);
}

}  // namespace host
