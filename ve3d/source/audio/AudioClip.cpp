/*
 * Ties a sound's byte stream to the reader that decodes it and hands out samples at the caller's
 * cursor. The read position is kept in that cursor, not here, so several playbacks can share one
 * clip.
 */
#include <audio/AudioClip.h>

#include <audio/common/AudioClipCursor.h>
#include <io/ByteArrayInputStream.h>
#include <io/FileInputStream.h>

namespace audio {

AudioClip::AudioClip(AudioOutput*, const lang::String& fileName)
    : m_stream(new io::FileInputStream(fileName)),
      m_reader(new AudioReader(m_stream, io::guessFileFormat(fileName))) {}

AudioClip::AudioClip(AudioOutput*, const void* data, int size, const AudioConfiguration& config)
    : m_stream(new io::ByteArrayInputStream(data, size)), m_reader(new AudioReader(m_stream, config)) {}

int AudioClip::getData(void* buffer, int bytes, AudioClipCursor* cursor) {
  const int n = m_reader->readData(buffer, cursor->position(), bytes);
  cursor->advance(n);
  return n;
}

}  // namespace audio
