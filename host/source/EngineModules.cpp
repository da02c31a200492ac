#include "EngineModules.h"

#include <host/Log.h>
#include <io/RegularFile.h>

#include <dlfcn.h>
#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

namespace host::engines {

const char WEB_MODULE[] = "libve-web-engine.so";
const char WEB_ENTRY[] = "ve_web_engine_2";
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

// Reads an object of T at offset of fd; false when the file ends before it.
template <class T>
bool readAt(int fd, uint64_t offset, T& object) {
  return pread(fd, &object, sizeof object, off_t(offset)) == ssize_t(sizeof object);
}

// This program's own ELF header, where the linker maps it: the machine and byte order that a
// module must have.
extern "C" const Elf64_Ehdr __ehdr_start;

// Why the ELF file open at fd, of size bytes, may not go to the loader: a file for another machine
// would get its misleading "cannot open shared object file"; and the loader maps the loadable
// segments as the program headers say, where touching a page past the file's end faults (SIGBUS).
// Empty when the file is this machine's and the ELF header, the program headers and every loadable
// segment lie within it.
std::string elfProblem(int fd, uint64_t size) {
  Elf64_Ehdr header;
  if (!readAt(fd, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != __ehdr_start.e_ident[EI_DATA] ||
      header.e_phentsize < sizeof(Elf64_Phdr))
    return "not an ELF file of this machine";
  if (header.e_machine != __ehdr_start.e_machine)
    return "an ELF file of another machine (e_machine " + std::to_string(header.e_machine) +
           ", this machine's " + std::to_string(__ehdr_start.e_machine) + ")";
  const std::string past = "cut short: its loadable parts end past its " + std::to_string(size) + " bytes";
  if (header.e_phoff > size || uint64_t(header.e_phnum) * header.e_phentsize > size - header.e_phoff)
    return past;
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment;
    if (!readAt(fd, header.e_phoff + uint64_t(i) * header.e_phentsize, segment)) return past;
    if (segment.p_type == PT_LOAD && (segment.p_offset > size || segment.p_filesz > size - segment.p_offset))
      return past;
  }
  return "";
}

// Why the module file at path may not go to the loader, or "" (for a missing file too, which the
// loader reports in its own words): the loader would wait for good on a FIFO, a file cut short
// would end the program at its first use of what is missing, and one for another machine would be
// called missing.
std::string unloadable(const std::string& path) {
  std::string whyNot;
  const int fd = io::openRegularFileDescriptor(path, &whyNot);
  if (fd < 0) return errno == ENOENT ? "" : path + ": " + whyNot;
  struct stat info;
  whyNot = fstat(fd, &info) == 0 ? elfProblem(fd, uint64_t(info.st_size)) : std::strerror(errno);
  close(fd);
  return whyNot.empty() ? "" : path + ": " + whyNot;
}

// The entry of the module file beside the program; null with failure set when it cannot be had.
EntryFunction moduleEntry(const char* module, const char* entry, std::string& failure) {
  const std::string folder = programFolder();
  if (folder.empty()) {
    failure = "the program's folder is unknown";
    return nullptr;
  }
  const std::string path = folder + module;
  failure = unloadable(path);
  if (!failure.empty()) return nullptr;
  // Local: the engine's symbols stay out of the program's and other modules' way.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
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
