#ifndef VE_CORE_TESTS_COUNTEDOBJECT_H
#define VE_CORE_TESTS_COUNTEDOBJECT_H

#include <lang/Object.h>

// A shared object that counts its deletions, to observe when the last reference goes.
class CountedObject : public lang::Object {
 public:
  explicit CountedObject(int* deletions) : m_deletions(deletions) {}
  ~CountedObject() override { ++*m_deletions; }

 private:
  int* m_deletions;
};

#endif
