#ifndef LMQUEUEPASSES_H
#define LMQUEUEPASSES_H

// Runs the passes over a transfer queue one after another. A transfer that cannot start reports
// before its start call returns, and that report asks for another pass: it runs after the current
// pass instead of inside it, so a pass never sees the queue change under its walk twice over.
class LMQueuePasses {
 public:
  template <class Pass>
  void run(Pass&& pass) {
    if (m_running) {
      m_again = true;
      return;
    }
    Running running(*this);
    do {
      m_again = false;
      pass();
    } while (m_again);
  }

 private:
  struct Running {
    explicit Running(LMQueuePasses& passes) : m_passes(passes) { m_passes.m_running = true; }
    ~Running() { m_passes.m_running = false; }
    LMQueuePasses& m_passes;
  };

  bool m_running = false;  // a pass is walking the queue
  bool m_again = false;    // a pass was asked for during it
};

#endif
