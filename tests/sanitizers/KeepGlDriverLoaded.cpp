// Linked under LeakSanitizer into every test program and every program the tests start. Mesa's
// software GL driver keeps state that it never frees, and it is unloaded with the last GL context:
// the leak report then holds blocks from code that is gone, which it can neither name nor leave
// aside. Held loaded, the driver's state stays reachable from its own globals and nothing is
// reported.
#include <dlfcn.h>

namespace {

const bool kept = dlopen(VE_GL_DRIVER, RTLD_NOW | RTLD_NODELETE) != nullptr;

}  // namespace
