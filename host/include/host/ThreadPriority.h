#ifndef HOST_THREADPRIORITY_H
#define HOST_THREADPRIORITY_H

// Raising a thread above the others on the desktop, for sound that must not run dry. Linux's
// time-sharing scheduler takes no priorities, only nice levels, and a program may lower its threads'
// nice levels only as far as RLIMIT_NICE (or the right to set any) lets it; on the desktop
// RealtimeKit (org.freedesktop.RealtimeKit1 on the system bus) lowers them for it, within the limits
// the system gives it. A thread under a real-time policy is left alone: its priority is the
// scheduler's.

namespace host {

// Lowers the calling thread's nice level by levels (not below -20): RealtimeKit is asked first,
// else the thread sets the level itself. When neither can, one line in the log says why and the
// thread stays as it was. Answers whether the level was lowered. Waits at most the D-Bus call's
// bound for RealtimeKit; any thread.
bool raiseCallingThreadNiceLevel(int levels);

}  // namespace host

#endif
