// Delay-loaded libraries: a program links, in place of a shared library, the stubs that
// scripts/delay-load-stubs makes of it (see that script and cmake/VeDelayLoad.cmake), so that the
// loader maps the library only when the program first calls one of its functions. This is where
// the first call of each function lands, through DelayLoadEntry.S.

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace lang {

// One library's stubs, as the generated assembly lays them out.
struct DelayLoadedLibrary {
  const char* soname;
  const char* names;            // the functions' names, each ended by a zero
  const uint32_t* nameOffsets;  // where the name of function i starts in names
  void** slots;                 // where the stub of function i jumps
  void* handle;                 // dlopen's, once loaded
};

namespace {

// The library is a hard dependency of the program, installed with it: without it, or without one
// of its functions, the program cannot go on.
[[noreturn]] void fail(const char* what, const char* soname, const char* name) {
  const char* reason = dlerror();
  std::fprintf(stderr, "delay-loaded library %s: %s%s: %s\n", soname, what, name,
               reason ? reason : "no reason given");
  std::abort();
}

void* libraryHandle(DelayLoadedLibrary& library) {
  void* handle = __atomic_load_n(&library.handle, __ATOMIC_ACQUIRE);
  if (handle) return handle;
  // Threads that get here at once each open it: the loader maps the library once and hands all
  // of them the same handle.
  handle = dlopen(library.soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle) fail("cannot be loaded", library.soname, "");
  __atomic_store_n(&library.handle, handle, __ATOMIC_RELEASE);
  return handle;
}

}  // namespace

}  // namespace lang

// Called by ve_delay_load_enter with the argument registers saved: loads the library once, finds
// function index in it, points its slot at it for the next calls and returns it.
extern "C" __attribute__((visibility("hidden"))) void* ve_delay_load_resolve(
    lang::DelayLoadedLibrary* library, uint32_t index) noexcept {
  const char* name = library->names + library->nameOffsets[index];
  void* function = dlsym(lang::libraryHandle(*library), name);
  if (!function) lang::fail("has no function ", library->soname, name);
  __atomic_store_n(&library->slots[index], function, __ATOMIC_RELEASE);
  return function;
}
