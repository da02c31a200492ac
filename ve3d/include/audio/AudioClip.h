#ifndef AUDIO_AUDIOCLIP_H
#define AUDIO_AUDIOCLIP_H

#include <audio/AudioConfiguration.h>
#include <audio/AudioReader.h>
#include <io/InputStream.h>
#include <lang/Object.h>
#include <lang/Ptr.h>
#include <lang/String.h>

namespace audio {

class AudioClipCursor;
class AudioOutput;

// One sound, played any number of times at once. Samples are decoded on demand from the clip's
// own stream: a file kept open (WAV or MP3 by the name's ending) or raw PCM copied into memory.
// Every read positions the reader itself, so plays may read in any order, one thread at a time.
class AudioClip : public lang::Object {
 public:
  // Throws io::IOException "Failed to open {0}" or the reader's exception for a bad header.
  AudioClip(AudioOutput* output, const lang::String& fileName);
  // Keeps its own copy of size bytes of raw PCM in the given format.
  AudioClip(AudioOutput* output, const void* data, int size, const AudioConfiguration& config);

  // Decoded bytes from the cursor's position, which moves past them; fewer at the end, 0 past it.
  virtual int getData(void* buffer, int bytes, AudioClipCursor* cursor);

  virtual int audioFormat() const { return m_reader->audioFormat(); }
  virtual int channels() const { return m_reader->channels(); }
  virtual int sampleRate() const { return m_reader->sampleRate(); }
  virtual int byteRate() const { return m_reader->byteRate(); }
  virtual int blockAlign() const { return m_reader->blockAlign(); }
  virtual int bitsPerSample() const { return m_reader->bitsPerSample(); }
  // Bytes of sample data; -1 for MP3.
  virtual int dataSize() const { return m_reader->dataSize(); }

 private:
  // Declared before the reader, so the reader is destroyed first: it borrows the stream.
  lang::Ptr<io::InputStream> m_stream;
  lang::Ptr<AudioReader> m_reader;
};

}  // namespace audio

#endif
