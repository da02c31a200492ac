#ifndef MATH_DOMAIN_H
#define MATH_DOMAIN_H

#include <math/float2.h>
#include <math/float3.h>

namespace math {

// A random value described as a named shape with up to nine parameters; sampling the domain
// samples its shape (math::RandomUtil).
class Domain {
 public:
  enum DomainType {
    NONE,
    CONSTANT,
    RANGE,
    POINT,
    SPHERE,
    LINE,
    BOX,
    CYLINDER,
    DISK,
    RECTANGLE,
    TRIANGLE,
    POINT_2D,
    CIRCLE_2D,
    LINE_2D,
    BOX_2D,
    RECTANGLE_2D,
    TRIANGLE_2D,
    // Also what toDomainType gives for a name that is no keyword.
    DOMAINTYPE_COUNT
  };

  enum { MAX_PARAMETERS = 9 };

  // Type NONE, every parameter 0.
  Domain();

  void setType(DomainType type) { m_type = type; }
  // index from 0 to 8.
  void setParameter(int index, float value) { m_parameters[index] = value; }
  DomainType type() const { return static_cast<DomainType>(m_type); }
  float parameter(int index) const { return m_parameters[index]; }

  // Parameters the type takes; 0 for a value outside the types.
  static int getParameterCount(DomainType type);
  // The type whose keyword ("BOX_2D", ...) equals name exactly, else DOMAINTYPE_COUNT.
  static DomainType toDomainType(const char* name);

  // A sample of the shape; 3D shapes give their x and y. Unknown types give (0, 0).
  float2 getRandomFloat2() const;
  // A sample of the shape in space: 3D shapes give the whole point, the others their getRandomFloat2
  // sample with z 0.
  float3 getRandomFloat3() const;
  float getRandomFloat() const { return getRandomFloat2().x; }

 private:
  float m_parameters[MAX_PARAMETERS];
  int m_type;

  float2 vector2(int first) const;
  float3 vector3(int first) const;
};

}  // namespace math

#endif
