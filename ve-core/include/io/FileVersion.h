#ifndef IO_FILEVERSION_H
#define IO_FILEVERSION_H

#include <sys/stat.h>

#include <optional>
#include <string>

namespace io {

// What tells one version of a file from another, so that what was read from it is read again only
// when it changed: a write by this or another program changes its size or times, a new file renamed
// over it its inode. Header-only, as the engine modules use it too.
struct FileVersion {
  dev_t device;
  ino_t inode;
  off_t size;
  timespec modified;
  timespec changed;

  bool operator==(const FileVersion& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
  }
  bool operator!=(const FileVersion& other) const { return !(*this == other); }
};

// The version of the file at path; none when there is none (or it cannot be looked at).
inline std::optional<FileVersion> fileVersion(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileVersion{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

}  // namespace io

#endif
