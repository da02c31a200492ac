#include <io/IOException.h>
#include <io/InfoZip.h>
#include <io/SevenZip.h>
#include <io/ZipFileInputStream.h>
#include <lang/Exception.h>

namespace io {

namespace {

std::unique_ptr<ZipFile> createBackend(ZipFileInputStream::FileFormat format) {
  if (format == ZipFileInputStream::FORMAT_7ZIP) return std::make_unique<ZipFile7Zip>();
  return std::make_unique<ZipFileInfoZip>();
}

}  // namespace

ZipFileInputStream::ZipFileInputStream(InputStream& in, FileFormat format) : m_zip(createBackend(format)) {
  const int code = m_zip->open(in);
  if (code != 0) lang::throwError(lang::Exception(lang::Format("Error opening 7zip file. Error {0}", code)));
  // A listing that stops part way keeps the names read so far.
  m_zip->readHeader(m_names);
}

ZipFileInputStream::~ZipFileInputStream() = default;

const lang::String& ZipFileInputStream::getEntryName(int index) const {
  if (index < 0 || index >= m_names.size()) {
    lang::throwError(lang::Exception(
        lang::Format("Entry index out of bounds! (index: {0}, size: {1})", index, m_names.size())));
  }
  return m_names[index];
}

// An entry that cannot be decoded is an error rather than an empty stream, so that a damaged
// archive never passes for a complete file.
ZipEntryInputStream* ZipFileInputStream::getEntryStream(int index) {
  const lang::String& name = getEntryName(index);
  lang::Array<char> data;
  const int code = m_zip->extract(index, data);
  if (code != 0) {
    lang::throwError(IOException(lang::Format("Error extracting 7zip entry \"{0}\". Error {1}", name, code)));
  }
  return new ZipEntryInputStream(name, data);
}

}  // namespace io
