#include <lang/OutOfMemoryException.h>
#include <lang/TempBuffer.h>
#include <lang/lang_Globals.h>

#include <cstdlib>

namespace lang {

namespace {

// bytes rounded up to a multiple of 16; throws for sizes no buffer can have.
int alignedSize(int bytes) {
  const long long aligned = (static_cast<long long>(bytes) + 15) & ~15LL;
  if (bytes < 0 || aligned > 0x7FFFFFFF) throw_OutOfMemoryException();
  return static_cast<int>(aligned);
}

}  // namespace

ByteTempBuffer::ByteTempBuffer(int bytes) : m_size(alignedSize(bytes)) {
  m_data = lang_Globals::get().take(m_size, &m_slot);
  if (m_data) return;
  // malloc(0) may answer null; a zero-byte heap buffer still needs a distinct non-null pointer.
  m_data = static_cast<unsigned char*>(std::malloc(m_size > 0 ? m_size : 1));
  if (!m_data) throw_OutOfMemoryException();
  m_slot = HEAP_SLOT;
}

ByteTempBuffer::~ByteTempBuffer() {
  if (!m_data) return;
  if (m_slot == HEAP_SLOT)
    std::free(m_data);
  else
    lang_Globals::get().give(m_slot);
}

}  // namespace lang
