/*
 * Keeps a reference to each autoreleased object until the next drain.
 */
#include <host/ui/Object.h>

namespace host::ui {

namespace {
std::vector<Ref<Object>>& pool() {
  static std::vector<Ref<Object>> objects;
  return objects;
}
}  // namespace

void Object::autorelease() {
  AutoreleasePool::add(this);
}

void AutoreleasePool::add(Object* object) {
  pool().emplace_back(object);
}

void AutoreleasePool::drain() {
  std::vector<Ref<Object>> objects;
  // Swapped out first, because a destructor run by this drain may autorelease more objects; those
  // wait in the pool for the next one.
  objects.swap(pool());
}

size_t AutoreleasePool::size() {
  return pool().size();
}

}  // namespace host::ui
