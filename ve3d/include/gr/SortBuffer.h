#ifndef GR_SORTBUFFER_H
#define GR_SORTBUFFER_H

#include <lang/Array.h>

namespace gr {

// Scratch memory of triangle sorting, owned by its user: the keys, then 16-bit triangle numbers.
// Its memory only grows, so steady-state sorting allocates nothing.
class SortBuffer {
 public:
  SortBuffer() : m_triangles(nullptr), m_keys(nullptr) {}
  SortBuffer(const SortBuffer&) = delete;
  SortBuffer& operator=(const SortBuffer&) = delete;

  // Room for floatCount keys and then shortCount 16-bit values.
  void reset(int shortCount, int floatCount);

  unsigned short* triangles() const { return m_triangles; }
  float* keys() const { return m_keys; }

 private:
  lang::Array<unsigned char> m_buffer;
  unsigned short* m_triangles;
  float* m_keys;
};

// Orders triangle numbers by ascending key.
class SortLess {
 public:
  explicit SortLess(const float* keys) : m_keys(keys) {}
  bool operator()(unsigned short a, unsigned short b) const { return m_keys[a] < m_keys[b]; }

 private:
  const float* m_keys;
};

// Orders triangle numbers by descending key.
class SortGreater {
 public:
  explicit SortGreater(const float* keys) : m_keys(keys) {}
  bool operator()(unsigned short a, unsigned short b) const { return m_keys[a] > m_keys[b]; }

 private:
  const float* m_keys;
};

}  // namespace gr

#endif
