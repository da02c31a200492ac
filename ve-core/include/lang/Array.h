#ifndef LANG_ARRAY_H
#define LANG_ARRAY_H

#include <lang/OutOfMemoryException.h>

#include <algorithm>
#include <new>
#include <utility>

namespace lang {

// Growable array value. Elements beyond size() exist and hold T(); elements move by assignment.
// Indices are not checked: an index outside 0..size()-1 is a caller error.
template <class T>
class Array {
 public:
  Array() : m_data(nullptr), m_size(0), m_capacity(0) {}
  Array(const Array& other) : Array() { *this = other; }
  ~Array() { delete[] m_data; }

  Array& operator=(const Array& other) {
    if (this != &other) {
      resize(other.m_size);
      for (int i = 0; i < m_size; ++i) m_data[i] = other.m_data[i];
    }
    return *this;
  }

  // item is copied first, so an element of this array may be added while it is full.
  void add(const T& item) { add(m_size, item); }

  // Inserts a copy of item at index; later elements move up one place.
  void add(int index, const T& item) {
    T copy(item);
    if (m_size == m_capacity) setNewCapacity(m_size + 1);
    for (int i = m_size; i > index; --i) m_data[i] = std::move(m_data[i - 1]);
    m_data[index] = std::move(copy);
    ++m_size;
  }

  // New elements are copies of fill; dropped elements are reset to T() so they release what they hold.
  void resize(int n, const T& fill = T()) {
    if (n > m_size) {
      T fillCopy(fill);  // fill may be one of the elements that growing moves
      if (n > m_capacity) setNewCapacity(n);
      std::fill(m_data + m_size, m_data + n, fillCopy);  // a memset for bytes
    } else {
      for (int i = n; i < m_size; ++i) m_data[i] = T();
    }
    m_size = n;
  }

  // Later elements move down one place, keeping their order.
  void remove(int index) {
    for (int i = index + 1; i < m_size; ++i) m_data[i - 1] = std::move(m_data[i]);
    m_data[--m_size] = T();
  }

  void clear() { resize(0); }
  // Exchanges the elements and the storage of the two arrays without copying elements.
  void swap(Array& other) {
    std::swap(m_data, other.m_data);
    std::swap(m_size, other.m_size);
    std::swap(m_capacity, other.m_capacity);
  }

  int size() const { return m_size; }
  int capacity() const { return m_capacity; }
  bool isEmpty() const { return m_size == 0; }

  T& operator[](int index) { return m_data[index]; }
  const T& operator[](int index) const { return m_data[index]; }
  T* data() { return m_data; }
  const T* data() const { return m_data; }
  T* begin() { return m_data; }
  T* end() { return m_data + m_size; }
  const T* begin() const { return m_data; }
  const T* end() const { return m_data + m_size; }

 private:
  // The smallest element count covering 32 bytes: growth never allocates less.
  static constexpr int MIN_CAPACITY = static_cast<int>((32 + sizeof(T) - 1) / sizeof(T));

  T* m_data;
  int m_size;
  int m_capacity;

  void setNewCapacity(int n) {
    int capacity = n;
    if (capacity < 2 * m_capacity) capacity = 2 * m_capacity;
    if (capacity < MIN_CAPACITY) capacity = MIN_CAPACITY;
    T* data = new (std::nothrow) T[capacity];
    if (!data) throw_OutOfMemoryException();
    for (int i = 0; i < m_size; ++i) data[i] = std::move(m_data[i]);
    delete[] m_data;
    m_data = data;
    m_capacity = capacity;
  }
};

}  // namespace lang

#endif
