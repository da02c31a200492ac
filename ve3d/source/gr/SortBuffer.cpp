/*
 * Lays out one reused byte buffer as float keys followed by unsigned short entries, growing it
 * only when too small.
 */
#include <gr/SortBuffer.h>

namespace gr {

void SortBuffer::reset(int shortCount, int floatCount) {
  int keyBytes = floatCount * int(sizeof(float));
  int bytes = keyBytes + shortCount * int(sizeof(unsigned short));
  if (bytes > m_buffer.size()) m_buffer.resize(bytes);
  m_keys = reinterpret_cast<float*>(m_buffer.data());
  m_triangles = reinterpret_cast<unsigned short*>(m_buffer.data() + keyBytes);
}

}  // namespace gr
