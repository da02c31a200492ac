#ifndef HOST_NOTIFICATIONCENTER_H
#define HOST_NOTIFICATIONCENTER_H

// Stands in for the platform's notification centre: named notifications with a sender and a
// user-info dictionary, delivered synchronously to the observers registered for them, in the order
// they registered, on the thread that posts (the main thread; other threads use postOnMain).
// What it cannot do: there is no distributed or coalescing queue, no operation-queue delivery and
// no automatic removal of an observer that goes away: an observer must remove itself before it is
// destroyed. Observers and senders are compared by address only and never retained.

#include <host/Value.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct Notification {
  std::string name;
  const void* sender = nullptr;
  Dictionary userInfo;

  // The user info's value for key; null when there is none.
  const Value& info(std::string_view key) const { return Value::lookup(userInfo, key); }
};

class NotificationCenter {
 public:
  using Handler = std::function<void(const Notification&)>;

  NotificationCenter() = default;
  // Drops the posts still queued for the main loop.
  ~NotificationCenter();
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  static NotificationCenter& defaultCenter();

  // Calls handler for each notification named name (every name when empty) from sender (any
  // sender when null). observer is the key for removal; one observer may register many times.
  // Safe from any thread, and during a delivery: the new registration sees the next post.
  void addObserver(const void* observer, const std::string& name, const void* sender, Handler handler);
  // Every registration of observer.
  void removeObserver(const void* observer);
  // The registrations of observer matching name (any when empty) and sender (any when null).
  // A registration removed during a delivery is not called for the rest of it.
  void removeObserver(const void* observer, const std::string& name, const void* sender);

  // Delivers at once on the calling thread and returns when every matching observer has run.
  void post(const Notification& notification);
  void post(std::string name, const void* sender = nullptr, Dictionary userInfo = {}) {
    post(Notification{std::move(name), sender, std::move(userInfo)});
  }
  // Queues the post for the main run loop's next turn; callable from any thread.
  void postOnMain(Notification notification);

 private:
  struct Registration {
    const void* observer;
    std::string name;
    const void* sender;
    Handler handler;
    std::atomic<bool> removed{false};  // a delivery under way may still hold it

    bool matches(const Notification& notification) const {
      return (name.empty() || name == notification.name) && (!sender || sender == notification.sender);
    }
  };
  using Registrations = std::vector<std::shared_ptr<Registration>>;

  std::mutex m_mutex;
  // In registration order. Replaced whole, never changed, so that a post walks the one it took
  // under the lock while observers register and remove: posts far outnumber registrations.
  std::shared_ptr<const Registrations> m_registrations = std::make_shared<const Registrations>();

  void removeMatching(const std::function<bool(const Registration&)>& matches);
};

}  // namespace host

#endif
