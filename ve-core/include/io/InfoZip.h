#ifndef IO_INFOZIP_H
#define IO_INFOZIP_H

#include <io/ZipFile.h>

#include <exception>

namespace io {

// Zip archives through minizip, fed from an input stream. Error codes are minizip's; an archive
// that cannot be opened gives 1. A header read that comes back short throws lang::Exception
// "Error", and an exception from the stream is passed on, both once minizip has returned.
class ZipFileInfoZip : public ZipFile {
 public:
  // What minizip's stream callbacks work on.
  struct StreamState {
    InputStream* in = nullptr;  // borrowed
    int position = 0;
    int size = 0;
    bool headerReadFailed = false;
    std::exception_ptr streamFailure;
  };

  ZipFileInfoZip();
  ~ZipFileInfoZip() override;
  ZipFileInfoZip(const ZipFileInfoZip&) = delete;
  ZipFileInfoZip& operator=(const ZipFileInfoZip&) = delete;

  int open(InputStream& in) override;
  // Names in central-directory order, directories included, bytes unchanged.
  int readHeader(lang::Array<lang::String>& names) override;
  // A negative index selects the first entry; one past the last gives minizip's end-of-list code.
  int extract(int index, lang::Array<char>& out) override;

 private:
  void* m_handle;  // minizip's unzFile
  StreamState m_state;

  // Passes result on after raising what the callbacks recorded during the minizip call.
  int checked(int result);
  lang::String currentName();
  int goToEntry(int index);
  int extractCurrent(lang::Array<char>& out);
};

}  // namespace io

#endif
