#ifndef HOST_SOURCE_ENGINEMODULES_H
#define HOST_SOURCE_ENGINEMODULES_H

// The engines loaded on first use, private to host/: the browser engine (WPE WebKit, and GStreamer
// and ICU with it), the movie decoders (FFmpeg), the desktop's address books (libebook, and NSS,
// libphonenumber and SQLite with it), the HTTP client's libcurl (and its TLS, Kerberos and LDAP
// libraries), the credential store's Secret Service (libsecret) and the camera's capture
// (libavdevice) are modules of their own (host/engines/), opened beside the program the first time
// a page, a movie, the player's contacts, a request, a kept secret or a photo need one, so that a
// run that never does never maps their libraries. Each module offers one C function, its entry,
// that answers its engine's interface (web::EngineModule, MovieEngine, AddressBooks, HttpEngine,
// SecretService, CameraEngine); the modules call back into the program's own host functions, which
// the program exports for them. A program that links an engine in (the start-up benchmark's
// baseline) uses that one instead of the module.

#include <string>

namespace host::engines {

// The modules' file names, looked for in the folder of the running program only, and their entries.
extern const char WEB_MODULE[];
extern const char WEB_ENTRY[];
extern const char MOVIE_MODULE[];
extern const char MOVIE_ENTRY[];
extern const char ADDRESS_BOOK_MODULE[];
extern const char ADDRESS_BOOK_ENTRY[];
extern const char HTTP_MODULE[];
extern const char HTTP_ENTRY[];
extern const char SECRET_MODULE[];
extern const char SECRET_ENTRY[];
extern const char CAMERA_MODULE[];
extern const char CAMERA_ENTRY[];

// What a module's entry answered: its engine's interface, or null with why not.
struct Entry {
  void* engine = nullptr;
  std::string failure;
};

// Calls entry, of the program itself when it links the engine in, else of the module file in the
// program's folder, which stays open. Logs a failure (the loader's reason included). A module file
// that is no regular file, or is no ELF file whose header, program headers and loadable segments
// all lie within it (one cut short), never reaches the loader and fails the same way, with what is
// wrong with it as the reason. Callers keep the answer: the engines are loaded once per run.
Entry callEntry(const char* module, const char* entry);

}  // namespace host::engines

// Marks a module's entry: a C function that throws nothing and is seen from outside the module.
#define VE_ENGINE_ENTRY extern "C" __attribute__((visibility("default")))

#endif
