#ifndef HOST_UI_COLOR_H
#define HOST_UI_COLOR_H

namespace host::ui {

// A colour as red, green, blue and alpha from 0 to 1, not premultiplied.
struct Color {
  float red = 0;
  float green = 0;
  float blue = 0;
  float alpha = 0;

  static Color black() { return {0, 0, 0, 1}; }
  static Color white() { return {1, 1, 1, 1}; }
  static Color clear() { return {0, 0, 0, 0}; }
  static Color gray(float white, float alpha = 1) { return {white, white, white, alpha}; }

  bool isClear() const { return alpha == 0; }
  // The colour at t between from (0) and to (1).
  static Color mix(const Color& from, const Color& to, float t);
};

inline bool operator==(const Color& a, const Color& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}
inline bool operator!=(const Color& a, const Color& b) {
  return !(a == b);
}

inline Color Color::mix(const Color& from, const Color& to, float t) {
  return {from.red + (to.red - from.red) * t, from.green + (to.green - from.green) * t,
          from.blue + (to.blue - from.blue) * t, from.alpha + (to.alpha - from.alpha) * t};
}

}  // namespace host::ui

#endif
