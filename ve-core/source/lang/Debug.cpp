#include <lang/Debug.h>

namespace lang {

void Debug::printf(const char* /*fmt*/, ...) {}

}  // namespace lang
