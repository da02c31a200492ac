#ifndef LANG_LANG_GLOBALS_H
#define LANG_LANG_GLOBALS_H

namespace lang {

// The core library's per-process store: the scratch arena behind lang::ByteTempBuffer and the
// stack of buffers taken from it. Lives in lang::GlobalStorage and belongs to the main thread.
class lang_Globals {
 public:
  enum { ARENA_SIZE = 65536, MAX_BUFFERS = 32 };

  // Throws lang::OutOfMemoryException when the arena cannot be allocated.
  explicit lang_Globals(int arenaSize);
  ~lang_Globals();

  lang_Globals(const lang_Globals&) = delete;
  lang_Globals& operator=(const lang_Globals&) = delete;

  // Replaces the installed store (if any) with a fresh one. No buffer may be live.
  static void init();
  // The installed store, created on first use.
  static lang_Globals& get();

  // Takes size bytes (a multiple of 16) from the arena, or returns null when they do not fit or
  // every record is in use; *slot receives the record index.
  unsigned char* take(int size, int* slot);
  // Marks a record released and pops every released record from the top of the stack.
  void give(int slot);

  int used() const { return m_used; }
  int arenaSize() const { return m_arenaSize; }
  int slotCount() const { return m_slotCount; }

 private:
  struct Record {
    unsigned char* data;
    int size;
  };

  unsigned char* m_arena;
  int m_used;
  int m_arenaSize;
  Record m_records[MAX_BUFFERS];
  int m_slotCount;
};

}  // namespace lang

#endif
