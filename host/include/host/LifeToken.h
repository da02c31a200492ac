#ifndef HOST_LIFETOKEN_H
#define HOST_LIFETOKEN_H

// Tells work done later on an object's behalf (a completion handler, a task on the run loop, the
// rest of a call that called out to a delegate or an observer) whether the object still lives.
// The object keeps a LifeToken as a member; the work keeps the Watch that watch() gives and asks
// alive() before it touches the object. The token ends as the object's members are destroyed.
// A Watch may be copied and asked on any thread, but only on the thread that destroys the object
// (the main run loop's, as a rule) does "alive" stay true while the work runs.
// A token is not copied: a copy of its object would be another life.

#include <memory>

namespace host {

class LifeToken {
  struct Life {};

 public:
  // What the work keeps: it holds nothing alive.
  class Watch {
   public:
    bool alive() const { return !m_life.expired(); }

   private:
    friend class LifeToken;
    explicit Watch(const std::shared_ptr<const Life>& life) : m_life(life) {}
    std::weak_ptr<const Life> m_life;
  };

  LifeToken() = default;
  LifeToken(const LifeToken&) = delete;
  LifeToken& operator=(const LifeToken&) = delete;

  Watch watch() const { return Watch(m_life); }

 private:
  const std::shared_ptr<const Life> m_life = std::make_shared<const Life>();
};

}  // namespace host

#endif
