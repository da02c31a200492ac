#ifndef LMANIMATIONHOLD_H
#define LMANIMATIONHOLD_H

#include <host/ui/Object.h>

// Keeps a controller alive while the animation blocks it is the delegate of are running: the
// animator tells its delegates through plain pointers, so one that went away mid-animation would
// be called after its end. The owner counts each block it begins and each stop it hears.
class LMAnimationHold {
 public:
  explicit LMAnimationHold(host::ui::Object& owner) : m_owner(owner) {}
  LMAnimationHold(const LMAnimationHold&) = delete;
  LMAnimationHold& operator=(const LMAnimationHold&) = delete;

  void blockBegan() {
    if (m_running++ == 0) m_owner.retain();
  }
  // The last stop lets the owner go at the end of the current turn, so the caller may go on using it.
  void blockStopped() {
    if (m_running == 0 || --m_running > 0) return;
    m_owner.autorelease();
    m_owner.release();
  }
  bool isAnimating() const { return m_running > 0; }

 private:
  host::ui::Object& m_owner;
  int m_running = 0;
};

#endif
