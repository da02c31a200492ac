#ifndef LANG_TEMPBUFFER_H
#define LANG_TEMPBUFFER_H

namespace lang {

// Scoped scratch bytes, the size rounded up to a multiple of 16. Buffers come from the core's 64 KB
// arena and are given back last taken, first given back; a request the arena cannot serve (too
// large, or every slot in use) gets a heap block instead. Main thread only. The bytes are not
// cleared.
class ByteTempBuffer {
 public:
  // No bytes at all.
  ByteTempBuffer() = default;
  // Throws lang::OutOfMemoryException for a negative size or when no memory is left.
  explicit ByteTempBuffer(int bytes);
  ~ByteTempBuffer();

  ByteTempBuffer(const ByteTempBuffer&) = delete;
  ByteTempBuffer& operator=(const ByteTempBuffer&) = delete;

  unsigned char* data() const { return m_data; }
  // The usable size: the request rounded up to a multiple of 16.
  int size() const { return m_size; }

 private:
  enum { HEAP_SLOT = -1 };

  unsigned char* m_data = nullptr;
  int m_size = 0;
  int m_slot = 0;  // record index in the arena's stack, or HEAP_SLOT
};

}  // namespace lang

#endif
