#ifndef IO_FILTERINPUTSTREAM_H
#define IO_FILTERINPUTSTREAM_H

#include <io/InputStream.h>

namespace io {

// Passes every call on to a wrapped stream and counts where that stream stands. The wrapped
// stream is borrowed: the caller keeps it alive for the filter's lifetime.
class FilterInputStream : public InputStream {
 public:
  explicit FilterInputStream(InputStream* in);

  int read(void* data, int size) override;
  int skip(int count) override;
  // SEEKMODE_END leaves the counted position unchanged: the filter does not know the length.
  bool seek(int offset, SeekMode mode) override;
  int available() const override;
  // Names the wrapped stream, so messages point at the real source.
  lang::String toString() const override;

  int position() const { return m_position; }

 private:
  InputStream* m_in;
  int m_position;
};

}  // namespace io

#endif
