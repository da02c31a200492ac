/*
 * Lends temporary buffers from one malloc'd arena, stacked in the order taken. take returns a slot
 * number that give needs back, and the shared instance is created on the first get.
 */
#include <lang/GlobalStorage.h>
#include <lang/OutOfMemoryException.h>
#include <lang/lang_Globals.h>

#include <cstdlib>

namespace lang {

lang_Globals::lang_Globals(int arenaSize)
    : m_arena(static_cast<unsigned char*>(std::malloc(arenaSize))),
      m_used(0),
      m_arenaSize(arenaSize),
      m_records(),
      m_slotCount(0) {
  if (!m_arena) throw_OutOfMemoryException();
}

lang_Globals::~lang_Globals() {
  std::free(m_arena);
}

void lang_Globals::init() {
  lang_Globals*& slot = GlobalStorage::sm_instance.m_langGlobals;
  delete slot;
  // Clearing the pointer first leaves null rather than a deleted object if the constructor throws.
  slot = nullptr;
  slot = new lang_Globals(ARENA_SIZE);
}

lang_Globals& lang_Globals::get() {
  if (!GlobalStorage::sm_instance.m_langGlobals) init();
  return *GlobalStorage::sm_instance.m_langGlobals;
}

unsigned char* lang_Globals::take(int size, int* slot) {
  // Null means no record or no room is left, and *slot stays unset.
  if (m_slotCount == MAX_BUFFERS || size > m_arenaSize - m_used) return nullptr;
  unsigned char* data = m_arena + m_used;
  m_used += size;
  *slot = m_slotCount++;
  m_records[*slot] = Record{data, size};
  return data;
}

void lang_Globals::give(int slot) {
  m_records[slot].data = nullptr;
  if (slot != m_slotCount - 1) return;  // freed space above a live buffer waits for that buffer
  // With slots 0 to 2 live, give(1) only marks its record; give(2) then releases both 2 and 1.
  while (m_slotCount > 0 && !m_records[m_slotCount - 1].data) {
    --m_slotCount;
    m_used -= m_records[m_slotCount].size;
  }
}

}  // namespace lang
