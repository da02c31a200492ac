#ifndef HOST_UI_FONT_H
#define HOST_UI_FONT_H

#include <string>

typedef struct _PangoFontDescription PangoFontDescription;

namespace host::ui {

// The system font, plain or bold, at a size in points. The face is Liberation Sans (the metrics
// of the common sans faces), with DejaVu Sans for glyphs it lacks; so text measures differently
// from the device's own font, and callers measure rather than assume.
class Font {
 public:
  static Font systemFont(float pointSize) { return Font(pointSize, false); }
  static Font boldSystemFont(float pointSize) { return Font(pointSize, true); }

  float pointSize() const { return m_pointSize; }
  bool isBold() const { return m_bold; }
  Font withSize(float pointSize) const { return Font(pointSize, m_bold); }
  // The distance from one line's baseline to the next, in points.
  float lineHeight() const;

  // A new pango description of the font (the caller frees it).
  PangoFontDescription* description() const;

 private:
  Font(float pointSize, bool bold) : m_pointSize(pointSize), m_bold(bold) {}
  float m_pointSize;
  bool m_bold;
};

}  // namespace host::ui

#endif
