#ifndef HGR_PARTICLESYSTEM_H
#define HGR_PARTICLESYSTEM_H

#include <gr/Primitive.h>
#include <gr/Shader.h>
#include <hgr/Visual.h>
#include <lang/Array.h>
#include <lang/Ptr.h>
#include <lang/String.h>
#include <math/float3.h>
#include <math/float3x3.h>

#include <initializer_list>

namespace gr {
class Context;
}

namespace hgr {

class Camera;
class ResourceManager;

// A 3D particle effect described by a property-set file. The owner advances it with update() and
// draws it with render(): every live particle is drawn as a quad facing the camera, stretched along
// its velocity or laid in its own plane, all quads in one primitive with the description's shader.
//
// The simulation: the system begins emissions at its rate until its stop time; each emission, placed
// by the node's transform, gives birth to particles at its own rate until its stop time. Particles
// fly with their start velocity under gravity (along world y) and wind (both accelerations), turn,
// grow, fade and change colour from their start to their end values over their lifetime, and show
// the texture's frames by the animation type. An emission ends at its lifetime, or once it has
// stopped and its particles are gone; the system ends everything at its lifetime. A stop time or
// lifetime that is not above 0 sets no limit. At a limit (systemMaxEmissions live emissions,
// emissionMaxParticles live particles in one) the kill type decides: NONE refuses the newcomer,
// OLDEST and RANDOM make room by removing the oldest or a random one. Everything lives in the
// storage that load reserves: updates never allocate.
class ParticleSystem : public Visual {
 public:
  enum KillType { KILL_NONE, KILL_OLDEST, KILL_RANDOM, KILL_INVALID };
  enum ViewType { VIEW_CAMERAUP, VIEW_WORLDUP, VIEW_INVALID };
  enum AnimationType { ANIMATION_LOOP, ANIMATION_LIFE, ANIMATION_RANDOM, ANIMATION_INVALID };

  class Description;

  // A live particle: what the renderers read and what the simulation keeps for it.
  struct Particle {
    float age = 0.0f;       // seconds since birth
    float lifeTime = 0.0f;  // dies at this age; lives on when not above 0
    float rotation = 0.0f;  // sprite angle in radians, added to the view angle
    // 0 draws an upright sprite; otherwise the quad reaches this factor times the velocity ahead
    // of and behind the particle.
    float elasticity = 0.0f;
    float size = 0.0f;       // full width and height in world units (across the velocity when stretched)
    float sizeSpeed = 0.0f;  // per second, from the start size to the end size over the lifetime
    math::float3 color;      // red, green, blue in 0..1
    math::float3 colorSpeed;
    float alpha = 0.0f;
    float alphaSpeed = 0.0f;
    float rotationSpeed = 0.0f;         // radians per second
    float rotationAcceleration = 0.0f;  // from the start to the end rotation speed over the lifetime
    int frame = 0;                      // texture-animation frame, 0 to textureFrames - 1
    math::float3 velocity;
    math::float3 position;
    // The particle's own axes as columns: 0 and 1 span the sprite's plane in aligned systems.
    math::float3x3 basis;
  };

  struct Emission {
    // Seconds since it began (the update that begins it counts from its due time).
    float age = 0.0f;
    float stopTime = 0.0f;            // gives birth until this age
    float lifeTime = 0.0f;            // ends, with its particles, at this age
    float nextBirth = 0.0f;           // age at which its next particle is due
    math::float3 position;            // where its particles start, in the node's space
    lang::Array<Particle> particles;  // oldest first

    // Exchanges everything with other, each keeping the other's particle storage.
    void swap(Emission& other);
  };

  // Loads the description file name; see load().
  ParticleSystem(gr::Context* context, const lang::String& name, ResourceManager* resources,
                 const lang::String& texturePath, const lang::String& shaderPath);
  // Shares the description and starts afresh: no emissions, new stop time and lifetime samples.
  ParticleSystem(const ParticleSystem& other);
  ParticleSystem& operator=(const ParticleSystem&) = delete;
  ~ParticleSystem() override;

  Node* clone() const override;
  // Draws when the description's shader has this priority and there is an emission, with the
  // renderer of the context's back end.
  void render(gr::Context* context, Camera* camera, int priority) override;
  void getShaders(lang::Array<gr::Shader*>& shaders) override;
  // The bound stays unlimited.
  void computeBound() override {}

  // Reads and checks the description, fetches its texture and shader through resources (the
  // installed manager when null) from the given folders (the description's own folder when
  // empty), then reserves storage and restarts. Failures leave as io::IOException or as the
  // resource manager reports them.
  void load(gr::Context* context, const lang::String& name, ResourceManager* resources,
            const lang::String& texturePath, const lang::String& shaderPath);
  // No emissions, fresh samples of the system's stop time and lifetime.
  void restart();
  // Reserves every emission and particle the description allows and computes the frame grid.
  void refreshCachedValues();
  // Advances the simulation by dt seconds (nothing for dt not above 0 or not finite). Unless the description
  // sets particleUpdateAlways, a system with emissions that was not drawn since its last update waits.
  void update(float dt);
  // Whether the system has ended: no emission is live and none will begin before restart().
  bool finished() const;

  // The live emissions, drawn in order; the simulation keeps them within the description's limits.
  lang::Array<Emission>& emissions() { return m_emissions; }
  const lang::Array<Emission>& emissions() const { return m_emissions; }
  const Description& description() const { return *m_description; }
  // Most negative after restart(), 0 once a render has found something to draw, then the time that
  // updates advanced since.
  float renderMark() const { return m_renderMark; }
  // Seconds the system has run since restart().
  float time() const { return m_time; }
  float stopTime() const { return m_stopTime; }
  float lifeTime() const { return m_lifeTime; }
  // Orthonormal basis around the description's user normal.
  const math::float3x3& userBasis() const { return m_userBasis; }

 private:
  class ScreenMapping;

  lang::Ptr<Description> m_description;
  lang::Array<Emission> m_emissions;
  float m_time;
  float m_nextEmission;  // system time at which the next emission is due
  float m_renderMark;
  float m_stopTime;
  float m_lifeTime;
  math::float3x3 m_userBasis;
  lang::Ptr<gr::Primitive> m_primitive;

  // Camera-space quads of int16 positions and texture coordinates, with indices.
  void renderN3D(gr::Context* context, Camera* camera);
  // Quads projected to normalised device coordinates.
  void renderGLES2(gr::Context* context, Camera* camera);
  // Quads projected to pixels.
  void renderDX(gr::Context* context, Camera* camera);
  // Camera-space quads of float positions, colours and texture coordinates, for the OpenGL ES 1.1
  // back end, which projects them with the context's projection.
  void renderGLES1(gr::Context* context, Camera* camera);
  // Writes the six-vertex quads of the two projecting renderers into the primitive.
  void fillProjectedQuads(gr::Context* context, Camera* camera, const ScreenMapping& screen);
  // Draws the filled vertex range with the description's shader, the given matrices set to identity.
  void drawPrimitive(std::initializer_list<gr::Shader::ParamType> identityMatrices);
  // The most particles the description allows at once.
  int particleCapacity() const;
  int liveParticles() const;

  class Simulation;
  bool isUpdateDue() const;
  // Begins the emissions due up to the system time, at most systemMaxEmissions of them.
  void beginDueEmissions(float previousTime);
  // Room for one more emission by the system's kill type; false when it refuses.
  bool makeRoomForEmission();
  void removeEmission(int index);
};

}  // namespace hgr

#endif
