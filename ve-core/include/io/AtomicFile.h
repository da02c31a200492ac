#ifndef IO_ATOMICFILE_H
#define IO_ATOMICFILE_H

#include <cstddef>
#include <cstdio>
#include <string>

namespace io {

// Replaces a file as a whole: the old file stays untouched until the new one is complete. The
// bytes go to a new file of a unique name (".<name>.XXXXXX") in the same folder, locked (flock)
// while it is written; commit() flushes it, syncs it to the disk, renames it over the old name and
// closes it, then syncs the folder. When any step fails, or the object goes without a commit, the
// new file is removed and the old one is as it was. A process killed while writing leaves the old
// file and, at worst, its hidden new file beside it, which the next write of the same name removes.
//
// Some names cannot be replaced and are written in place instead (opened with "wb" as before, and
// never removed): an existing name that is not a regular file (a device such as /dev/null or
// /dev/full, a pipe), or a symbolic link whose target does not exist. A link to a regular file is
// followed: its target is replaced and the link stays. An existing file that may not be written
// is refused (EACCES) rather than replaced.
//
// The one place that writes whole files for the engine, host/ and the tools: plain C++ and errno,
// no engine types.
class AtomicFile {
 public:
  AtomicFile() = default;
  // Discards what was not committed.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Starts replacing path; answers the stream to write to (owned: commit() or discard() closes
  // it), or nullptr with errno set when the new file cannot be made. Discards any earlier one.
  FILE* open(const std::string& path);
  // The stream of open(), until commit() or discard().
  FILE* stream() const { return m_file; }
  // Whether the path is written in place (see above).
  bool inPlace() const { return m_file && m_temporary.empty(); }

  // Puts the written bytes in place; false with errno set (and the old file untouched) when
  // flushing, syncing, closing or renaming failed. False with EBADF when nothing is open.
  bool commit();
  // Closes and removes the new file; nothing happens to the path. Does nothing when nothing is
  // open. errno is left as it was.
  void discard();

 private:
  FILE* m_file = nullptr;
  std::string m_path;       // the name the bytes are for (a link's target when it was followed)
  std::string m_temporary;  // the new file's name; empty when writing in place
};

// Removes the new files that killed writes of path left beside it, empty or not: those whose lock no
// live writer holds. Writes under way are left alone. errno is left as it was.
void removeStaleTemporaries(const std::string& path);

// Writes size bytes at data as the whole file at path through io::AtomicFile, the new file given
// mode (permission bits, set before it holds a byte) unless mode is -1; false with errno set when
// that failed.
bool writeWholeFile(const std::string& path, const void* data, size_t size, int mode = -1);

}  // namespace io

#endif
