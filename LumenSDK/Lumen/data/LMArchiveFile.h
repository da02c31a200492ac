#ifndef LMARCHIVEFILE_H
#define LMARCHIVEFILE_H

#include <host/KeptFile.h>
#include <host/Value.h>

#include <functional>
#include <optional>
#include <string>

// One owner's file of the client: a keyed archive in the Documents folder, read and replaced whole
// through host::KeptFile. A file that is there but does not read as what its owner keeps is set
// aside as PATH.damaged-TIME with one line, so that the owner starts empty and its next write does
// not destroy what was there. A file whose read fails (too many open files, an I/O error) may be
// whole: it is left as it is, with one line, and this owner's write() refuses it until a read of it
// succeeds (what the owner holds meanwhile was made without it). Safe from any thread.
class LMArchiveFile {
 public:
  using RootCheck = std::function<bool(const host::Value& root)>;

  // service names the owner in its lines ("post queue").
  explicit LMArchiveFile(const std::string& service);

  // The archive's root when the file reads and isExpected accepts the root; none when there is no
  // file, it was set aside or its read failed.
  std::optional<host::Value> read(const std::string& path, const RootCheck& isExpected);
  // Replaces the file at path with the archive of root; false (why on the log) when that failed,
  // and false without a line when this owner's last read of the file failed.
  bool write(const std::string& path, const host::Value& root);

 private:
  host::KeptFile m_file;
};

#endif
