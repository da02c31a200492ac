#ifndef IO_ZIPFILEINPUTSTREAM_H
#define IO_ZIPFILEINPUTSTREAM_H

#include <io/ZipEntryInputStream.h>
#include <io/ZipFile.h>
#include <lang/Object.h>

#include <memory>

namespace io {

// The entries of an archive read from any input stream, each extracted whole into a memory stream
// named after it.
class ZipFileInputStream : public lang::Object {
 public:
  // Any value other than FORMAT_7ZIP selects zip.
  enum FileFormat { FORMAT_7ZIP = 0, FORMAT_ZIP = 1 };

  // Opens the archive, which must start at the first byte of in, and lists its entries. in must
  // stay alive as long as this reader. Throws lang::Exception "Error opening 7zip file. Error {0}"
  // with the format's error code when the archive cannot be opened.
  ZipFileInputStream(InputStream& in, FileFormat format);
  ~ZipFileInputStream() override;

  int getEntryCount() const { return m_names.size(); }
  // Throws lang::Exception "Entry index out of bounds! (index: {0}, size: {1})".
  const lang::String& getEntryName(int index) const;
  // A new stream holding the whole entry; the caller owns it. Throws io::IOException when the entry
  // cannot be decoded.
  ZipEntryInputStream* getEntryStream(int index);

 private:
  std::unique_ptr<ZipFile> m_zip;
  lang::Array<lang::String> m_names;
};

}  // namespace io

#endif
