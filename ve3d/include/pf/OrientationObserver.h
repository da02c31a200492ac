#ifndef PF_ORIENTATIONOBSERVER_H
#define PF_ORIENTATIONOBSERVER_H

namespace pf {

// Told of every turn of the game's screen.
class OrientationObserver {
 public:
  // As the rendering context numbers them: 0 portrait, 1 and 3 the two landscapes, 2 upside down.
  enum OrientationType { ORIENTATION_0 = 0, ORIENTATION_90 = 1, ORIENTATION_180 = 2, ORIENTATION_270 = 3 };

  virtual void onOrientationChanged(OrientationType orientation) = 0;

 protected:
  // Observers are never deleted through this interface.
  ~OrientationObserver() = default;
};

}  // namespace pf

// The screen orientation the game turned to last (3 at start), and the observer it tells of each
// turn after storing it there (the web views' dispatcher from before main). The game reads and
// writes them; the engine defines them because new web views read them too.
extern int gCurrentOrientation;
extern pf::OrientationObserver* gOrientationObserver;

#endif
