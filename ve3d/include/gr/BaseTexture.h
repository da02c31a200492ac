/*
 * Gives textures of different classes one abstract face for querying their size and format.
 */
#ifndef GR_BASETEXTURE_H
#define GR_BASETEXTURE_H

#include <gr/ContextObject.h>
#include <gr/SurfaceFormat.h>

namespace gr {

// What shader texture parameters accept.
class BaseTexture : public ContextObject {
 public:
  // Reached only from derived constructors, which choose the id passed on to ContextObject.
  explicit BaseTexture(ClassId classId) : ContextObject(classId) {}

  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual SurfaceFormat format() const = 0;
};

}  // namespace gr

#endif
