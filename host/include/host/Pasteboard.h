#ifndef HOST_PASTEBOARD_H
#define HOST_PASTEBOARD_H

#include <string>

namespace host {

// The platform's general pasteboard, which the text fields copy to and paste from: the desktop's
// clipboard (SDL's, shared with the desktop's programs) once the video has started; before that (a
// program or test without a window) one of the program's own, for the run. Main thread only. What
// it cannot do: anything but text (pictures, URLs, several items), tell of changes.
class Pasteboard {
 public:
  // Empty when it holds no text.
  static std::string string();
  static void setString(const std::string& text);
};

}  // namespace host

#endif
