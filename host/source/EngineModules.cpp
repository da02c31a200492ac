#include "EngineModules.h"

#include <host/Log.h>

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace host::engines {

const char WEB_MODULE[] = "libve-web-engine.so";
const char WEB_ENTRY[] = "ve_web_engine_1";
const char MOVIE_MODULE[] = "libve-movie-engine.so";
const char MOVIE_ENTRY[] = "ve_movie_engine_1";
const char ADDRESS_BOOK_MODULE[] = "libve-address-book.so";
const char ADDRESS_BOOK_ENTRY[] = "ve_address_book_2";
const char HTTP_MODULE[] = "libve-http-engine.so";
const char HTTP_ENTRY[] = "ve_http_engine_3";
const char SECRET_MODULE[] = "libve-secret-service.so";
const char SECRET_ENTRY[] = "ve_secret_service_1";
const char CAMERA_MODULE[] = "libve-camera-engine.so";
const char CAMERA_ENTRY[] = "ve_camera_engine_1";

namespace {

using EntryFunction = void* (*)();

// The folder of the running program's file, with its "/"; empty when the kernel does not say.
std::string programFolder() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || size_t(length) >= sizeof path) return "";
  const std::string program(path, size_t(length));
  return program.substr(0, program.rfind('/') + 1);
}

// The entry of the module file beside the program; null with failure set when it cannot be had.
EntryFunction moduleEntry(const char* module, const char* entry, std::string& failure) {
  const std::string folder = programFolder();
  if (folder.empty()) {
    failure = "the program's folder is unknown";
    return nullptr;
  }
  // Local: the engine's symbols stay out of the program's and other modules' way.
  void* library = dlopen((folder + module).c_str(), RTLD_NOW | RTLD_LOCAL);
  void* function = library ? dlsym(library, entry) : nullptr;
  if (!function) {
    const char* reason = dlerror();
    failure = reason ? reason : std::string(module) + " has no " + entry;
  }
  return reinterpret_cast<EntryFunction>(function);
}

}  // namespace

Entry callEntry(const char* module, const char* entry) {
  Entry answer;
  auto function = reinterpret_cast<EntryFunction>(dlsym(RTLD_DEFAULT, entry));
  if (!function) function = moduleEntry(module, entry, answer.failure);
  if (function) answer.engine = function();
  if (!answer.engine && answer.failure.empty()) answer.failure = std::string(entry) + " gave no engine";
  if (!answer.engine) log("the engine module %s cannot be loaded: %s", module, answer.failure.c_str());
  return answer;
}

}  // namespace host::engines
