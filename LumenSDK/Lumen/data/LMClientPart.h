#ifndef LMCLIENTPART_H
#define LMCLIENTPART_H

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <typeinfo>

// Whether the client that owns the parts is ending. From the start of its end no part of it is
// made any more: a part that is reached then and is not made (or has gone already) is a fault of
// the caller, never a new part for a client that is going. A holder that may run while its client
// ends (a part's end, a controller let go late) asks for the part only if it is made (existing()).
class LMClientLife {
 public:
  void end() { m_ending.store(true); }
  bool isEnding() const { return m_ending.load(); }

 private:
  std::atomic<bool> m_ending{false};
};

// One part of the client (the session, the data store, the theme, ...), owned by the client that
// runs: made on first use and let go with the client, or earlier on release. The parts' public
// facade reaches the running client's part by its type (running()); everything else is handed the
// part, or the client, when it is made. One client runs at a time.
template <typename Part>
class LMClientPart {
 public:
  using Maker = std::function<std::unique_ptr<Part>()>;
  // What is done with a part before it goes (unlinking it, saving it); the part is still whole.
  using Retire = std::function<void(Part& part)>;

  // life: the owning client's, which outlives the slot.
  LMClientPart(const LMClientLife& life, Maker maker, Retire retire = nullptr)
      : m_life(life), m_maker(std::move(maker)), m_retire(std::move(retire)) {
    if (running()) fail("a second client started while one runs");
    running() = this;
  }
  ~LMClientPart() {
    release();
    running() = nullptr;
  }
  LMClientPart(const LMClientPart&) = delete;
  LMClientPart& operator=(const LMClientPart&) = delete;

  Part& get() { return get(m_maker); }
  // The part, made by maker when there is none yet and the client is not ending.
  Part& get(const Maker& maker) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_part) {
      if (m_life.isEnding()) fail("reached while its client ends, after it has gone or before it was made");
      m_part = maker();
    }
    return *m_part;
  }
  // Null while the part is not made.
  Part* existing() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_part.get();
  }
  // Lets the part go, no longer the client's while it retires; the next use makes a new one.
  void release() {
    std::unique_ptr<Part> released;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      released = std::move(m_part);
    }
    if (released && m_retire) m_retire(*released);
  }

  // The running client's part; reaching it while no client runs is a fault of the caller.
  static LMClientPart& current() {
    if (!running()) fail("used while no client runs");
    return *running();
  }
  // Whether a client runs (its part may not be made yet).
  static bool isRunning() { return running() != nullptr; }
  // The running client's part; null while it is not made or no client runs.
  static Part* madeOrNull() {
    LMClientPart* part = running();
    return part ? part->existing() : nullptr;
  }

 private:
  static LMClientPart*& running() {
    static LMClientPart* part = nullptr;
    return part;
  }
  [[noreturn]] static void fail(const char* what) {
    std::fprintf(stderr, "The client's part %s: %s\n", typeid(Part).name(), what);
    std::abort();
  }

  const LMClientLife& m_life;
  Maker m_maker;
  Retire m_retire;
  std::mutex m_mutex;
  std::unique_ptr<Part> m_part;
};

// Another part's way to one part of its client, handed over when that part is made. It reaches
// the part through the client's slot, so it may be held for the holder's whole life: the part is
// made on first use (also when it comes later in the client's order) and a released part is made
// anew on the next use. Part may be an interface the slot's part implements: the holder then sees
// the part only through it, and needs no more of the part's class than that.
template <typename Part>
class LMPartHandle {
 public:
  template <typename Made>
  LMPartHandle(LMClientPart<Made>& slot)  // NOLINT: a slot is its handle
      : m_slot(&slot), m_reach(&reach<Made>) {}

  Part& get() const { return *m_reach(m_slot, true); }
  Part& operator*() const { return get(); }
  Part* operator->() const { return &get(); }
  // Null while the part is not made.
  Part* existing() const { return m_reach(m_slot, false); }

 private:
  template <typename Made>
  static Part* reach(void* slot, bool make) {
    LMClientPart<Made>& part = *static_cast<LMClientPart<Made>*>(slot);
    return make ? &part.get() : part.existing();
  }

  void* m_slot;
  Part* (*m_reach)(void* slot, bool make);
};

#endif
