#ifndef LMTHEMEIMAGES_H
#define LMTHEMEIMAGES_H

#include <host/ui/Image.h>

#include <string>

// The current theme's pictures, for the session's own dialogs. The screens' theme installs itself
// (LMSessionLinks::themeImages); without it the dialogs go without their pictures.
class LMThemeImages {
 public:
  virtual ~LMThemeImages() = default;
  // The theme's picture at path (the double-resolution one where the screen has it); null when the
  // theme has none.
  virtual host::ui::Ref<host::ui::Image> getImageFromPath(const std::string& path) = 0;
};

#endif
