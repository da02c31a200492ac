/*
 * Reads a file whose path is formed from a shared root path and a name, passing each stream
 * operation on to m_file.
 */
#include <io/AppDataInputStream.h>
#include <io/PathName.h>

namespace io {

lang::String AppDataInputStream::m_rootPath;

// Affects only streams constructed afterwards, because the constructor works out the path once.
void AppDataInputStream::setRootPath(const lang::String& path) {
  m_rootPath = path;
}

lang::String AppDataInputStream::pathOf(const lang::String& name) {
  return PathName(m_rootPath, name).path();
}

AppDataInputStream::AppDataInputStream(const lang::String& name) : m_file(pathOf(name)) {
  m_file.openForReading(m_file.name());
}

int AppDataInputStream::read(void* data, int size) {
  return m_file.read(data, size);
}

bool AppDataInputStream::seek(int offset, SeekMode mode) {
  return m_file.seek(offset, mode);
}

int AppDataInputStream::available() const {
  return m_file.bytesToEnd();
}

lang::String AppDataInputStream::toString() const {
  return m_file.name();
}

}  // namespace io
