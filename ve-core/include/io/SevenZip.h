#ifndef IO_SEVENZIP_H
#define IO_SEVENZIP_H

#include <io/ZipFile.h>

#include <cstdint>

struct archive;

namespace io {

// 7z archives through libarchive. Error codes are the 7z decoder's customary ones: 17 not an
// archive, 4 unsupported version, 3 CRC error, 8 read error, 6 archive cut short, 2 out of
// memory, 16 damaged headers, 1 damaged data. Entries are numbered as listed (directories are
// left out of both). libarchive decodes forwards only, so reading entries in order decodes a solid
// block once; going back to an earlier entry opens the archive again.
class ZipFile7Zip : public ZipFile {
 public:
  // What libarchive's read and seek callbacks work on.
  struct StreamAdapter {
    InputStream* in = nullptr;  // borrowed
    int64_t position = 0;
    int size = 0;
    int error = 0;  // the code of a failed read or seek, kept until the libarchive call returns
    char buffer[16384];
  };

  ZipFile7Zip();
  ~ZipFile7Zip() override;
  ZipFile7Zip(const ZipFile7Zip&) = delete;
  ZipFile7Zip& operator=(const ZipFile7Zip&) = delete;

  int open(InputStream& in) override;
  int readHeader(lang::Array<lang::String>& names) override;
  int extract(int index, lang::Array<char>& out) override;

 private:
  StreamAdapter m_stream;
  archive* m_archive;
  int m_nextEntry;  // the entry the next header read from m_archive delivers
  lang::Array<lang::String> m_names;

  int checkStartHeader();
  int checkEndHeader(int64_t offset, int size, uint32_t crc);
  int openArchive();
  void closeArchive();
  int listEntries();
  // Reads headers up to entry index and gives its claimed size; 0 when the archive stands at its data.
  int seekEntry(int index, int64_t* size);
  int extractCurrent(int64_t size, lang::Array<char>& out);
  // The code for a failed libarchive call: a stream failure, memory, or otherwise fallback.
  int failureCode(int fallback) const;
};

}  // namespace io

#endif
