#ifndef IO_REGULARFILE_H
#define IO_REGULARFILE_H

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

namespace io {

// Files under names the user controls (the documents folder, a movie's path) may be anything: a
// FIFO there would block an ordinary open until something writes to it, a device would never end.
// Such names are opened without blocking and refused unless a regular file stands there.
//
// Plain C++ and errno, no engine types, like io::AtomicFile: host/ and the game use it too.

// The file at path opened for reading as a descriptor (close-on-exec; reads block as usual), or -1
// with errno set and the reason in whyNot (when given): the system's for a name that cannot be
// opened (ENOENT for a missing one), "not a regular file" (errno EINVAL) for a FIFO, device, socket
// or folder.
int openRegularFileDescriptor(const std::string& path, std::string* whyNot = nullptr);

// The same, opened for reading ("rb"), or nullptr.
FILE* openRegularFile(const std::string& path, std::string* whyNot = nullptr);

// Why a file kept between runs was not read, as its reader must answer it.
enum class ReadFailure {
  // Nothing stands at the name: the reader starts afresh.
  MISSING,
  // What stands there never reads as the file (no regular file, larger than its bound): it is set
  // aside for its owner, and the reader starts afresh. So is a file whose content the reader cannot
  // take (not in its form), which only the reader can tell.
  DAMAGED,
  // The system did not read it this time (too many open files, an I/O error, no memory, no
  // permission, a signal): that says nothing of the file, which may be whole. It is left where it
  // is, and nothing written in its place until it has been read.
  FAILED,
};

// What the errno of a failed openRegularFileDescriptor or openRegularFile says. A name one of whose
// folders is a file (ENOTDIR) has no file at it: MISSING.
ReadFailure readFailure(int error);

// What a read of something kept gave: the value, or why there is none. The failure travels with the
// answer, never in errno, so that no caller can take a read that failed for one that found nothing.
template <class T>
struct ReadResult {
  std::optional<T> value;              // what was read; none with a failure
  std::optional<ReadFailure> failure;  // none when read
  std::string whyNot;                  // with a failure: why, for the log

  static ReadResult of(T value) { return ReadResult{std::move(value), std::nullopt, {}}; }
  static ReadResult notRead(ReadFailure failure, std::string whyNot) {
    return ReadResult{std::nullopt, failure, std::move(whyNot)};
  }
  // Whether the read failed for a reason other than what stands at the name: the value may be
  // there, and nothing may be computed as though it were not.
  bool failed() const { return failure == ReadFailure::FAILED; }
};

// The bytes of the regular file at path when it holds at most maxBytes, or why not: as
// openRegularFileDescriptor says for a name that cannot be opened or holds something else, "larger
// than N bytes" (DAMAGED) for a larger file, which is not read, and the system's for a read that
// fails (FAILED). The size the file claims is not trusted (the kernel's files claim a page or
// nothing): at most maxBytes + 1 bytes are read.
ReadResult<std::string> readRegularFile(const std::string& path, size_t maxBytes);

// Renames path to aside, or to the first of aside-2, aside-3, ... that is free when that name is
// taken: a file set aside earlier is never replaced. Answers the name it now has, or an empty
// string with errno set when it could not be renamed.
std::string renameAside(const std::string& path, const std::string& aside);

// Sets a damaged file aside for its owner to look at: renames path to path.damaged-TIME (the local
// time as YYYYmmdd-HHMMSS), or to the first free name after it, as renameAside does.
std::string renameAsideDamaged(const std::string& path);

}  // namespace io

#endif
