#ifndef GR_CONTEXTOBJECT_H
#define GR_CONTEXTOBJECT_H

#include <lang/Object.h>
#include <lang/Ptr.h>

namespace gr {

// Base of every resource a rendering context makes; shared through lang::Ptr.
class ContextObject : public lang::Object {
 public:
  enum ClassId {
    CLASSID_PRIMITIVE = 0,
    CLASSID_SHADER = 1,
    CLASSID_TEXTURE = 2,
    CLASSID_PALETTE = 4,
    CLASSID_IMAGE = 5
  };

  // Bit set announcing an access. The back end locks a primitive with LOCK_READWRITE to reorder
  // its triangles; LOCK_KEEP_INDICES with LOCK_WRITE leaves the index data out of the upload.
  enum LockType : int { LOCK_READ = 1, LOCK_WRITE = 2, LOCK_READWRITE = 3, LOCK_KEEP_INDICES = 4 };

  // Scoped access bracket (not a mutex): lock(type) now, unlock() at the end of the scope.
  // Holds a reference meanwhile; a null object is ignored.
  class Lock {
   public:
    Lock(ContextObject* object, LockType type);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    lang::Ptr<ContextObject> m_object;
  };

  explicit ContextObject(ClassId classId) : m_classId(classId) {}

  ClassId classId() const { return m_classId; }

  virtual void lock(LockType type);
  virtual void unlock();
  virtual LockType locked() const;

 private:
  ClassId m_classId;
};

}  // namespace gr

#endif
