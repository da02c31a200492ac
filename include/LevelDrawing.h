#ifndef LEVELDRAWING_H
#define LEVELDRAWING_H

class LevelWorld;
class MaskedImage;
class Particles;
class Trajectories;
struct LevelView;

namespace game {
class Resources;
}
namespace gr {
class Context;
}

// The level as the player sees it: the physics objects' sprites, the objects shown as masked
// images, both trajectories and the sprite particles, in fixed passes under the view, into the
// frame being built. Knows nothing of scripts.
class LevelDrawing {
 public:
  // Everything must outlive the object.
  LevelDrawing(gr::Context* context, game::Resources& resources, const LevelWorld& world,
               MaskedImage& maskedImage, const Trajectories& trajectories, const Particles& particles);

  // Every pass, from bottom to top: static low sprites, masked images, dynamic low objects,
  // trajectories, low birds and the objects drawn with them, high objects, particles.
  void draw(const LevelView& view);
  void drawParticles(const LevelView& view);

 private:
  gr::Context* m_context;
  game::Resources& m_resources;
  const LevelWorld& m_world;
  MaskedImage& m_maskedImage;
  const Trajectories& m_trajectories;
  const Particles& m_particles;
};

#endif
