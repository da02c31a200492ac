#ifndef IO_ZIPENTRYINPUTSTREAM_H
#define IO_ZIPENTRYINPUTSTREAM_H

#include <io/ByteArrayInputStream.h>

namespace io {

// One archive entry held whole in memory, named after the entry. It owns its bytes, so it may
// outlive the archive it came from.
class ZipEntryInputStream : public ByteArrayInputStream {
 public:
  ZipEntryInputStream(const lang::String& name, const lang::Array<char>& data);
};

}  // namespace io

#endif
