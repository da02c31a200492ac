/*
 * Passes the program's configure, init and context-creation functions to an AppController and lets
 * the host application run it; the result becomes the exit code, while an escaping exception is
 * printed to stderr after the application name and gives 1.
 */
#include <framework/iphone/AppController.h>
#include <framework/iphone/main.h>
#include <gr/ogles/EGL_Context.h>
#include <lang/Throwable.h>

#include <cstdio>
#include <exception>

namespace framework {

int main(int argc, char** argv, const char* applicationName) {
  AppController controller({&configure, &init, &gr::EGL_createContext});
  try {
    return host::Application::shared().run(argc, argv, controller, applicationName);
  } catch (const lang::Throwable& e) {
    fprintf(stderr, "%s: %s\n", applicationName, e.getMessage().format().c_str());
  } catch (const std::exception& e) {
    fprintf(stderr, "%s: %s\n", applicationName, e.what());
  }
  return 1;
}

}  // namespace framework
