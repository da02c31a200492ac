#ifndef HGR_CAMERA_H
#define HGR_CAMERA_H

#include <lang/Object.h>
#include <math/float3x4.h>

namespace hgr {

// The viewer handed to drawing: a front clipping plane and a rigid placement in the world.
class Camera : public lang::Object {
 public:
  // At the origin looking along +z with y up, front plane at 1.
  Camera();

  // Distance of the front clipping plane along the view direction.
  void setFront(float front) { m_front = front; }
  float front() const { return m_front; }

  // Camera to world: columns 0, 1 and 2 are the x, up and view axes (orthonormal), column 3 the
  // position. The view transform becomes its inverse.
  void setWorldTransform(const math::float3x4& transform);
  const math::float3x4& worldTransform() const { return m_worldTransform; }
  // World to camera space, in which z is the depth along the view direction.
  const math::float3x4& viewTransform() const { return m_viewTransform; }

 private:
  float m_front;
  math::float3x4 m_worldTransform;
  math::float3x4 m_viewTransform;
};

}  // namespace hgr

#endif
