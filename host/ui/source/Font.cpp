#include <host/ui/Font.h>
#include <host/ui/TextLayout.h>

#include <pango/pango.h>

namespace host::ui {

namespace {
// Family list: pango takes glyphs from the next family when the first lacks them.
const char* const FAMILIES = "Liberation Sans,DejaVu Sans";
}  // namespace

float Font::lineHeight() const {
  return TextLayout::measure("", *this).height;
}

PangoFontDescription* Font::description() const {
  PangoFontDescription* description = pango_font_description_from_string(FAMILIES);
  pango_font_description_set_absolute_size(description, double(m_pointSize) * PANGO_SCALE);
  pango_font_description_set_weight(description, m_bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  return description;
}

}  // namespace host::ui
