/*
 * Presents the bytes of one archive entry as a named in-memory stream.
 */
#include <io/ZipEntryInputStream.h>

namespace io {

ZipEntryInputStream::ZipEntryInputStream(const lang::String& name, const lang::Array<char>& data)
    : ByteArrayInputStream(data.data(), data.size()) {
  setName(name);
}

}  // namespace io
