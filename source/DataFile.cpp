/*
 * Reads an enciphered file whole into memory, deciphers it with the caller's key and returns a
 * stream over the first entry of the 7-Zip archive inside.
 */
#include "DataFile.h"

#include "Cipher.h"

#include <io/ByteArrayInputStream.h>
#include <io/FileInputStream.h>
#include <io/ZipFileInputStream.h>
#include <lang/Exception.h>
#include <lang/Format.h>

namespace DataFile {

lang::Ptr<io::InputStream> open(const lang::String& path, const lang::Array<unsigned char>& key) {
  lang::Array<unsigned char> plain;
  io::FileInputStream file(path);
  if (!decrypt(key, readWhole(file), plain))
    lang::throwError(
        lang::Exception(lang::Format("{0} does not decipher: it is damaged or made with another key", path)));

  io::ByteArrayInputStream archiveBytes(plain.data(), plain.size());
  io::ZipFileInputStream archive(archiveBytes, io::ZipFileInputStream::FORMAT_7ZIP);
  // The entry stream owns its bytes: the archive and the buffers may go now.
  return archive.getEntryStream(0);
}

lang::Array<unsigned char> readWhole(io::InputStream& in) {
  lang::Array<unsigned char> bytes;
  bytes.resize(in.available());
  // Cuts the array to what the read delivered, which may be less than available() announced: 100
  // announced and 80 read leave 80 bytes.
  bytes.resize(in.read(bytes.data(), bytes.size()));
  return bytes;
}

}  // namespace DataFile
