#ifndef HOST_THREADPRIORITY_H
#define HOST_THREADPRIORITY_H

// Raising a thread above the others on the desktop, for sound that must not run dry. Linux's
// time-sharing scheduler takes no priorities, only nice levels, and a program may lower its threads'
// nice levels only as far as RLIMIT_NICE (or the right to set any) lets it; on the desktop
// RealtimeKit (org.freedesktop.RealtimeKit1 on the system bus) lowers them for it, within the limits
// the system gives it. A thread under a real-time policy is left alone: its priority is the
// scheduler's.

#include <memory>

namespace host {

// Lowers the nice level of the thread that makes it by levels (not below -20), without holding the
// thread up: where the process may, the thread sets the level itself at once; otherwise RealtimeKit
// is asked from a thread of its own, and sets it when it answers. When neither can, one line in the
// log says why and the thread stays as it was; a system bus or a RealtimeKit that does not answer is
// given up on after the D-Bus call's bound.
//
// Made by the thread it raises, and gone before that thread ends: a question still open is then
// withdrawn, at once, and says nothing more.
class NiceLevelRaise {
 public:
  explicit NiceLevelRaise(int levels);
  ~NiceLevelRaise();
  NiceLevelRaise(const NiceLevelRaise&) = delete;
  NiceLevelRaise& operator=(const NiceLevelRaise&) = delete;

 private:
  struct Question;
  std::shared_ptr<Question> m_question;  // while RealtimeKit is asked
};

}  // namespace host

#endif
