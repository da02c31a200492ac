#ifndef HGR_PARTICLESYSTEMDESCRIPTION_H
#define HGR_PARTICLESYSTEMDESCRIPTION_H

#include <gr/Shader.h>
#include <gr/Texture.h>
#include <hgr/ParticleSystem.h>
#include <lang/Array.h>
#include <lang/Object.h>
#include <lang/Ptr.h>
#include <lang/String.h>
#include <math/Domain.h>
#include <math/float3.h>

namespace io {
class InputStream;
class PropertyParser;
}  // namespace io

namespace hgr {

// The parsed and checked text of one particle system, shared by the system and its copies, with
// what the system caches on load: its texture, its shader and the texture-animation frame grid.
// Domains other than the system's stop time and lifetime, the kill and animation types, gravity,
// wind, the frame rate and particleUpdateAlways are read for a simulation only.
class ParticleSystem::Description : public lang::Object {
 public:
  // Most emissions, and most particles per emission.
  enum { MAX_COUNT = 10922 };

  int systemMaxEmissions = 0;
  math::Domain systemRate;
  math::Domain systemStopTime;
  math::Domain systemLifeTime;
  int emissionMaxParticles = 0;
  math::Domain emissionRate;
  math::Domain emissionStopTime;
  math::Domain emissionLifeTime;
  math::Domain emissionPosition;
  math::Domain particleLifeTime;
  math::Domain particleStartVelocity;
  math::Domain particleStartPosition;
  math::Domain particleStartSize;
  math::Domain particleEndSize;
  math::Domain particleStartAlpha;
  math::Domain particleEndAlpha;
  math::Domain particleStartColor;
  math::Domain particleEndColor;
  math::Domain particleSpriteElasticity;
  math::Domain particleSpriteRotation;
  math::Domain particleSpriteStartRotationSpeed;
  math::Domain particleSpriteEndRotationSpeed;
  float gravity = 0.0f;
  math::float3 wind;
  float textureFrameRate = 0.0f;
  int textureFrames = 0;
  lang::String textureName;
  lang::String shaderName;
  lang::Ptr<gr::Texture> texture;
  lang::Ptr<gr::Shader> shader;
  // The invalid values stand until reading finds a keyword.
  AnimationType textureAnimation = ANIMATION_INVALID;
  ViewType textureView = VIEW_INVALID;
  KillType emissionLimitKill = KILL_NONE;
  KillType systemLimitKill = KILL_INVALID;
  bool particleUpdateAlways = false;
  bool particleAlignedToUserNormal = false;
  math::float3 particleUserNormal;
  // Side of one animation frame in texture coordinates, and the (u, v) corner of frame i at 2i.
  float frameSize = 0.0f;
  lang::Array<float> frameOffsets;

  // Reads every key of the whole stream's text. Throws io::IOException at the first failure;
  // what was read before it stays.
  void read(io::InputStream* in);
  // Throws io::IOException for a combination that cannot be drawn; name only goes into messages.
  void check(const lang::String& name) const;

  // Readers of one key; key is the lower-case property name, which the messages give.
  // Three numbers; a missing one repeats the one before.
  static void read(io::PropertyParser& parser, math::float3& value, const char* key);
  static void readOpt(io::PropertyParser& parser, math::float3& value, const char* key,
                      const math::float3& absent);
  // A type keyword in any letter case and as many numbers as the type takes.
  static void read(io::PropertyParser& parser, math::Domain& value, const char* key);
  // Keywords exactly as written in upper case.
  static void read(io::PropertyParser& parser, KillType& value, const char* key);
  static void read(io::PropertyParser& parser, ViewType& value, const char* key);
  static void read(io::PropertyParser& parser, AnimationType& value, const char* key);
  static void read(io::PropertyParser& parser, lang::String& value, const char* key);

 private:
  void readProperties(io::PropertyParser& parser);
  bool spriteRotationInUse() const;
  bool elasticityInUse() const;
};

}  // namespace hgr

#endif
