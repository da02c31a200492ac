#ifndef AUDIO_AUDIOREADER_H
#define AUDIO_AUDIOREADER_H

#include <audio/AudioConfiguration.h>
#include <io/FileFormat.h>
#include <io/InputStream.h>
#include <lang/Object.h>

struct mpg123_handle_struct;

namespace audio {

// Turns a sound held in a stream into interleaved PCM sample data: RIFF/WAVE with PCM data, MP3
// (decoded on demand) or raw PCM of a given format. Positions given to readData count bytes of the
// decoded sample data, whatever the file kind. Not safe for concurrent use.
class AudioReader : public lang::Object {
 public:
  // Reads the header at once. The stream is borrowed, must be at its first byte and must outlive
  // the reader. Kind 0 opens raw PCM with an all-zero format.
  AudioReader(io::InputStream* in, io::FileFormat format);
  // Raw PCM of the given format: every byte left in the stream is sample data.
  AudioReader(io::InputStream* in, const AudioConfiguration& config);
  ~AudioReader() override;

  AudioReader(const AudioReader&) = delete;
  AudioReader& operator=(const AudioReader&) = delete;

  // Opens the stream again as the given kind (config is used for kind 0 only).
  void reset(io::InputStream* in, io::FileFormat format, const AudioConfiguration& config);

  int audioFormat() const { return m_audioFormat; }
  int channels() const { return m_channels; }
  int sampleRate() const { return m_sampleRate; }
  int byteRate() const { return m_byteRate; }
  int blockAlign() const { return m_blockAlign; }
  int bitsPerSample() const { return m_bitsPerSample; }
  // Bytes of sample data; -1 for MP3, whose length is unknown until decoded.
  int dataSize() const { return m_dataSize; }

  // Writes at most count bytes of sample data from byte offset; returns how many (short at the end).
  int readData(void* buffer, int offset, int count);

  // Throws io::IOException "Failed to read {0} bytes from {1}" unless exactly count bytes arrive.
  static void readFully(io::InputStream* in, void* buffer, int count);
  static int getUInt16LE(const void* bytes, int offset);
  static int getUInt32LE(const void* bytes, int offset);
  // MP3 readers open in the process; the decoder library is up while this is above 0.
  static int mp3ReaderCount();

 private:
  static int sm_refCount;

  io::InputStream* m_stream;
  io::FileFormat m_fileFormat;
  int m_audioFormat;
  int m_channels;
  int m_sampleRate;
  int m_byteRate;
  int m_blockAlign;
  int m_bitsPerSample;
  int m_dataSize;
  int m_dataOffset;
  mpg123_handle_struct* m_mpg123;

  void clear(io::InputStream* in, io::FileFormat format);
  void readHeader_wav();
  void readFormatChunk(int size);
  void skipChunkBody(int bytesLeft, int chunkSize);
  void readHeader_raw(const AudioConfiguration& config);
  void init_mp3();
  void readHeader_mp3();
  void deinit_mp3();
  static void releaseLibrary();
  int readData_wav(void* buffer, int offset, int count);
  int readData_mp3(void* buffer, int offset, int count);
  bool seek_mp3(long sampleFrame);
  int decode_mp3(const void* input, int inputBytes, void* buffer, int count, int* result);
  [[noreturn]] void throwIOException(const char* pattern) const;
};

}  // namespace audio

#endif
