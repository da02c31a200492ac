#ifndef IO_ZIPFILE_H
#define IO_ZIPFILE_H

#include <lang/Array.h>
#include <lang/String.h>

namespace io {

class InputStream;

// An archive format behind io::ZipFileInputStream. Results are 0 for success, otherwise the
// format's own error code.
class ZipFile {
 public:
  virtual ~ZipFile() = default;

  // Opens the archive whose first byte is the first byte of in; in must outlive the backend.
  virtual int open(InputStream& in) = 0;
  // Appends the entry names in archive order.
  virtual int readHeader(lang::Array<lang::String>& names) = 0;
  // Replaces out with the whole decoded entry; on failure out is left empty.
  virtual int extract(int index, lang::Array<char>& out) = 0;
};

}  // namespace io

#endif
