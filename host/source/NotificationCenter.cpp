/*
 * Delivers notifications to registered handlers, at once on the caller's thread with post() or
 * later from the main run loop with postOnMain(). The list of registrations is never changed in
 * place: adding and removing build a new list under m_mutex and swap it in, while post() walks the
 * list it picked up without holding the lock.
 */
#include <host/NotificationCenter.h>
#include <host/RunLoop.h>

namespace host {

NotificationCenter::~NotificationCenter() {
  // Tasks queued by postOnMain() hold a bare this and must not run after the center is gone.
  RunLoop::main().cancelPerforms(this);
}

NotificationCenter& NotificationCenter::defaultCenter() {
  // Never destroyed: it may outlive the main run loop at exit.
  static NotificationCenter* center = new NotificationCenter;
  return *center;
}

void NotificationCenter::addObserver(const void* observer, const std::string& name, const void* sender,
                                     Handler handler) {
  auto registration = std::make_shared<Registration>();
  registration->observer = observer;
  registration->name = name;
  registration->sender = sender;
  registration->handler = std::move(handler);
  std::lock_guard<std::mutex> lock(m_mutex);
  // Copies the list instead of appending to it, because a post() may be walking the current one
  // without the lock.
  auto registrations = std::make_shared<Registrations>(*m_registrations);
  registrations->push_back(std::move(registration));
  m_registrations = std::move(registrations);
}

void NotificationCenter::removeObserver(const void* observer) {
  removeMatching([observer](const Registration& r) { return r.observer == observer; });
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name, const void* sender) {
  removeMatching([&](const Registration& r) {
    // An empty name and a null sender match anything: with both, all of the observer's
    // registrations go.
    return r.observer == observer && (name.empty() || r.name == name) && (!sender || r.sender == sender);
  });
}

void NotificationCenter::removeMatching(const std::function<bool(const Registration&)>& matches) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto kept = std::make_shared<Registrations>();
  for (const auto& registration : *m_registrations) {
    // The flag reaches a post() that still walks an older list containing this registration;
    // leaving it out of the new list would not stop that delivery.
    if (matches(*registration))
      registration->removed = true;
    else
      kept->push_back(registration);
  }
  m_registrations = std::move(kept);
}

void NotificationCenter::post(const Notification& notification) {
  // Delivered from the registrations as they stand now, without the lock, so that observers may
  // add and remove registrations (their own or others') while it runs.
  std::shared_ptr<const Registrations> registrations;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    registrations = m_registrations;
  }
  for (const auto& registration : *registrations) {
    // The flag is read just before each call, so a handler that removes a later observer keeps
    // that one from being called in the same round.
    if (registration->matches(notification) && !registration->removed) registration->handler(notification);
  }
}

void NotificationCenter::postOnMain(Notification notification) {
  // The task owns its notification, so the caller's may go at once. The last argument is the key
  // by which the destructor cancels it.
  RunLoop::main().perform([this, notification = std::move(notification)] { post(notification); }, this);
}

}  // namespace host
