/*
 * Describes a region by a type and a flat float array, and draws random points from it through
 * RandomUtil. The type decides how the array is read: points and vectors come first, packed one
 * after another, and radii or other single values follow. The two- and three-component draws fall
 * back on each other for types of the other dimension.
 */
#include <math/Domain.h>
#include <math/RandomUtil.h>

#include <cstring>

namespace math {

namespace {

struct TypeInfo {
  const char* keyword;
  int parameterCount;
};

// Indexed by the DomainType value, so the rows must stay in the enum's order. The count is the
// number of floats the draws read for that type: a CYLINDER takes two vectors and two single
// values, 8 in all.
const TypeInfo TYPES[Domain::DOMAINTYPE_COUNT] = {
    {"NONE", 0},         {"CONSTANT", 1},    {"RANGE", 2},     {"POINT", 3},   {"SPHERE", 5},
    {"LINE", 6},         {"BOX", 6},         {"CYLINDER", 8},  {"DISK", 8},    {"RECTANGLE", 9},
    {"TRIANGLE", 9},     {"POINT_2D", 2},    {"CIRCLE_2D", 4}, {"LINE_2D", 4}, {"BOX_2D", 4},
    {"RECTANGLE_2D", 6}, {"TRIANGLE_2D", 6},
};

}  // namespace

Domain::Domain() : m_parameters(), m_type(NONE) {}

int Domain::getParameterCount(DomainType type) {
  return type >= 0 && type < DOMAINTYPE_COUNT ? TYPES[type].parameterCount : 0;
}

Domain::DomainType Domain::toDomainType(const char* name) {
  for (int type = 0; type < DOMAINTYPE_COUNT; ++type)
    if (std::strcmp(TYPES[type].keyword, name) == 0) return static_cast<DomainType>(type);
  // The count doubles as the "no such name" result, and getParameterCount answers 0 for it. The
  // match is case-sensitive.
  return DOMAINTYPE_COUNT;
}

float2 Domain::vector2(int first) const {
  return float2(m_parameters[first], m_parameters[first + 1]);
}

float3 Domain::vector3(int first) const {
  return float3(m_parameters[first], m_parameters[first + 1], m_parameters[first + 2]);
}

float2 Domain::getRandomFloat2() const {
  const float* p = m_parameters;
  switch (m_type) {
    case CONSTANT:
      // One-dimensional types put their value in x and leave y at zero.
      return float2(p[0], 0.f);
    case RANGE:
      return float2(RandomUtil::getRandom(p[0], p[1]), 0.f);
    case POINT:
    case POINT_2D:
      return vector2(0);
    case SPHERE:
    case LINE:
    case BOX:
    case CYLINDER:
    case DISK:
    case RECTANGLE:
    case TRIANGLE:
      // Spatial shapes are sampled in three dimensions and then lose z. Each type listed here
      // needs its own case in getRandomFloat3, or the two methods would call each other without
      // end.
      return getRandomFloat3().xy();
    case CIRCLE_2D:
      return RandomUtil::getPointOnDisk(vector2(0), p[2], p[3]);
    case LINE_2D:
      return RandomUtil::getPointOnLine(vector2(0), vector2(2));
    case BOX_2D:
      return RandomUtil::getPointInBox(vector2(0), vector2(2));
    case RECTANGLE_2D:
      return RandomUtil::getPointOnRectangle(vector2(0), vector2(2), vector2(4));
    case TRIANGLE_2D:
      return RandomUtil::getPointOnTriangle(vector2(0), vector2(2), vector2(4));
    default:
      return float2();
  }
}

float3 Domain::getRandomFloat3() const {
  const float* p = m_parameters;
  switch (m_type) {
    case POINT:
      return vector3(0);
    case SPHERE:
      // The sphere is sampled around the origin and then moved to its centre, held in the first
      // three floats.
      return vector3(0) + RandomUtil::getPointInSphere(p[3], p[4]);
    case LINE:
      return RandomUtil::getPointOnLine(vector3(0), vector3(3));
    case BOX:
      return RandomUtil::getPointInBox(vector3(0), vector3(3));
    case CYLINDER:
      return RandomUtil::getPointInCylinder(vector3(0), vector3(3), p[6], p[7]);
    case DISK:
      return RandomUtil::getPointOnDisk(vector3(0), vector3(3), p[6], p[7]);
    case RECTANGLE:
      return RandomUtil::getPointOnRectangle(vector3(0), vector3(3), vector3(6));
    case TRIANGLE:
      return RandomUtil::getPointOnTriangle(vector3(0), vector3(3), vector3(6));
    // NONE, CONSTANT, RANGE and the _2D types land here and get a z of zero.
    default: {
      const float2 planar = getRandomFloat2();
      return float3(planar.x, planar.y, 0.f);
    }
  }
}

}  // namespace math
