#ifndef HGR_VISUAL_H
#define HGR_VISUAL_H

#include <hgr/Node.h>
#include <lang/Array.h>
#include <math/float3.h>

namespace gr {
class Context;
class Shader;
}  // namespace gr

namespace hgr {

class Camera;

// Base of drawable nodes. Its bound is that of an unlimited visual.
class Visual : public Node {
 public:
  // Enabled, class id CLASSID_VISUAL.
  Visual();
  Visual(const Visual& other) = default;

  // Null: only concrete visuals can copy themselves.
  Node* clone() const override;

  // Draws the visual with camera when priority is the one it draws at.
  virtual void render(gr::Context* context, Camera* camera, int priority) = 0;
  // Appends the shaders the visual draws with.
  virtual void getShaders(lang::Array<gr::Shader*>& shaders) = 0;
  virtual void computeBound() = 0;

  const math::float3& boundMin() const { return m_boundMin; }
  const math::float3& boundMax() const { return m_boundMax; }
  float boundRadius() const { return m_boundRadius; }

 private:
  math::float3 m_boundMin;
  math::float3 m_boundMax;
  float m_boundRadius;
};

}  // namespace hgr

#endif
