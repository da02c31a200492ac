#include <host/Screen.h>

namespace host {

Screen& Screen::main() {
  static Screen screen;
  return screen;
}

void Screen::configure(float width, float height, float scale) {
  m_width = width;
  m_height = height;
  m_scale = scale;
}

}  // namespace host
