#ifndef HOST_SCREEN_H
#define HOST_SCREEN_H

#include <host/Geometry.h>

namespace host {

// The device's screen: its size in points (portrait) and how many pixels make a point.
class Screen {
 public:
  static Screen& main();

  // (0, 0, width, height) in points, portrait.
  Rect bounds() const { return {0, 0, m_width, m_height}; }
  // The bounds less the status bar while it shows (20 points along the edge that the status bar
  // orientation puts at the top of the window), in the same portrait points.
  Rect applicationFrame() const;
  float scale() const { return m_scale; }
  // The current mode's size in pixels, portrait.
  int pixelWidth() const { return int(m_width * m_scale); }
  int pixelHeight() const { return int(m_height * m_scale); }

  void configure(float width, float height, float scale);

 private:
  float m_width = 320;
  float m_height = 480;
  float m_scale = 2;
};

}  // namespace host

#endif
