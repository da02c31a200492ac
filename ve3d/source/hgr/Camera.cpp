#include <hgr/Camera.h>

namespace hgr {

Camera::Camera() : m_front(1.0f), m_worldTransform(1.0f), m_viewTransform(1.0f) {}

void Camera::setWorldTransform(const math::float3x4& transform) {
  m_worldTransform = transform;
  // The inverse of a rotation is its transpose: the rows of the view rotation are the axes.
  math::float3x4 view;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) view(r, c) = transform(c, r);
  }
  view.setColumn(3, -view.rotate(transform.translation()));
  m_viewTransform = view;
}

}  // namespace hgr
