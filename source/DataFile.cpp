#include "DataFile.h"

#include "Cipher.h"

#include <io/ByteArrayInputStream.h>
#include <io/FileInputStream.h>
#include <io/ZipFileInputStream.h>
#include <lang/Exception.h>

namespace {

lang::Array<unsigned char> readWhole(const lang::String& path) {
  io::FileInputStream file(path);
  lang::Array<unsigned char> bytes;
  bytes.resize(file.available());
  bytes.resize(file.read(bytes.data(), bytes.size()));
  return bytes;
}

}  // namespace

namespace DataFile {

lang::Ptr<io::InputStream> open(const lang::String& path, const lang::Array<unsigned char>& key) {
  lang::Array<unsigned char> plain;
  if (!decrypt(key, readWhole(path), plain)) lang::throwError(lang::Exception());

  io::ByteArrayInputStream archiveBytes(plain.data(), plain.size());
  io::ZipFileInputStream archive(archiveBytes, io::ZipFileInputStream::FORMAT_7ZIP);
  // The entry stream owns its bytes: the archive and the buffers may go now.
  return archive.getEntryStream(0);
}

}  // namespace DataFile
