#ifndef HOST_AUDIOSESSION_H
#define HOST_AUDIOSESSION_H

#include <cstdint>

namespace host {

// The phone's process-wide audio session. The desktop has no session to negotiate with, so this
// only keeps what the application asked for, where it can be checked.
class AudioSession {
 public:
  // Four-character codes of the session's categories, as the phone spells them.
  enum Category : uint32_t {
    CATEGORY_NONE = 0,
    CATEGORY_AMBIENT_SOUND = 0x616d6269,  // 'ambi'
  };

  static void initialize();
  static void setCategory(Category category);
  static void setActive(bool active);

  static bool isInitialized();
  static Category category();
  static bool isActive();
};

}  // namespace host

#endif
