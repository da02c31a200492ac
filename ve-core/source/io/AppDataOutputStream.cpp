/*
 * Writes a file whose path is formed from a shared root path and a name, passing writes and
 * closing on to m_file.
 */
#include <io/AppDataOutputStream.h>
#include <io/IOException.h>
#include <io/PathName.h>

namespace io {

lang::String AppDataOutputStream::m_rootPath;

// This root is separate from AppDataInputStream's, so each must be set.
void AppDataOutputStream::setRootPath(const lang::String& path) {
  m_rootPath = path;
}

AppDataOutputStream::AppDataOutputStream(const lang::String& name)
    : m_file(PathName(m_rootPath, name).path()) {
  m_file.openForWriting<IOException>(m_file.name());
}

void AppDataOutputStream::write(const void* data, int size) {
  m_file.write(data, size);
}

void AppDataOutputStream::close() {
  m_file.close();
}

lang::String AppDataOutputStream::toString() const {
  return m_file.name();
}

}  // namespace io
