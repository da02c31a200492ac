/*
 * Passes bytes on to m_file, which the constructor opens, so writes can follow at once until
 * close.
 */
#include <io/FileNotFoundException.h>
#include <io/FileOutputStream.h>

namespace io {

FileOutputStream::FileOutputStream(const lang::String& name) : m_file(name) {
  m_file.openForWriting<FileNotFoundException>(name);
}

void FileOutputStream::write(const void* data, int size) {
  m_file.write(data, size);
}

void FileOutputStream::close() {
  m_file.close();
}

lang::String FileOutputStream::toString() const {
  return m_file.name();
}

}  // namespace io
