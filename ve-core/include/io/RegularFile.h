#ifndef IO_REGULARFILE_H
#define IO_REGULARFILE_H

#include <cstdio>
#include <string>

namespace io {

// Files under names the user controls (the documents folder, a movie's path) may be anything: a
// FIFO there would block an ordinary open until something writes to it, a device would never end.
// Such names are opened without blocking and refused unless a regular file stands there.
//
// Plain C++ and errno, no engine types, like io::AtomicFile: host/ and the game use it too.

// The file at path opened for reading ("rb"), or nullptr with errno set and the reason in whyNot
// (when given): the system's for a name that cannot be opened (ENOENT for a missing one), "not a
// regular file" (errno EINVAL) for a FIFO, device, socket or folder.
FILE* openRegularFile(const std::string& path, std::string* whyNot = nullptr);

// Renames path to aside, or to the first of aside-2, aside-3, ... that is free when that name is
// taken: a file set aside earlier is never replaced. Answers the name it now has, or an empty
// string with errno set when it could not be renamed.
std::string renameAside(const std::string& path, const std::string& aside);

}  // namespace io

#endif
