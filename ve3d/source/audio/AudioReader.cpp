#include <audio/AudioReader.h>

#include <io/IOException.h>
#include <lang/Exception.h>

#include <mpg123.h>

#include <climits>
#include <cstring>
#include <mutex>

namespace audio {

namespace {

// Bytes handed to the MP3 decoder at a time.
const int MP3_INPUT_BYTES = 2048;
// The part of a "fmt " chunk body that holds the PCM format; the rest is skipped.
const int FMT_BYTES = 16;
const int FORMAT_PCM = 1;

// MP3 readers are opened on the main thread but may be destroyed on the audio refill thread, with
// their clip; the library's start and shutdown follow the count under this lock.
std::mutex s_libraryMutex;

bool hasTag(const unsigned char* bytes, const char* tag) {
  return std::memcmp(bytes, tag, 4) == 0;
}

}  // namespace

int AudioReader::sm_refCount = 0;

AudioReader::AudioReader(io::InputStream* in, io::FileFormat format) : m_mpg123(nullptr) {
  reset(in, format, AudioConfiguration{0, 0, 0});
}

AudioReader::AudioReader(io::InputStream* in, const AudioConfiguration& config) : m_mpg123(nullptr) {
  reset(in, io::FILEFORMAT_UNKNOWN, config);
}

AudioReader::~AudioReader() {
  if (m_mpg123) deinit_mp3();
}

int AudioReader::mp3ReaderCount() {
  std::lock_guard<std::mutex> lock(s_libraryMutex);
  return sm_refCount;
}

void AudioReader::reset(io::InputStream* in, io::FileFormat format, const AudioConfiguration& config) {
  if (m_mpg123) deinit_mp3();
  clear(in, format);
  switch (format) {
    case io::FILEFORMAT_WAV:
      readHeader_wav();
      break;
    case io::FILEFORMAT_MP3:
      try {
        init_mp3();
        readHeader_mp3();
      } catch (...) {
        if (m_mpg123) deinit_mp3();
        throw;
      }
      break;
    case io::FILEFORMAT_UNKNOWN:
      readHeader_raw(config);
      break;
    default:
      throwIOException("Unsupported audio file format while reading {0}");
  }
}

void AudioReader::clear(io::InputStream* in, io::FileFormat format) {
  m_stream = in;
  m_fileFormat = format;
  m_audioFormat = 0;
  m_channels = 0;
  m_sampleRate = 0;
  m_byteRate = 0;
  m_blockAlign = 0;
  m_bitsPerSample = 0;
  m_dataSize = 0;
  m_dataOffset = 0;
}

int AudioReader::readData(void* buffer, int offset, int count) {
  switch (m_fileFormat) {
    case io::FILEFORMAT_WAV:
      return readData_wav(buffer, offset, count);
    case io::FILEFORMAT_MP3:
      return readData_mp3(buffer, offset, count);
    default:
      throwIOException("Unsupported audio file format while reading {0}");
  }
}

void AudioReader::readFully(io::InputStream* in, void* buffer, int count) {
  if (in->read(buffer, count) != count)
    lang::throwError(
        io::IOException(lang::Format("Failed to read {0} bytes from {1}", count, in->toString())));
}

int AudioReader::getUInt16LE(const void* bytes, int offset) {
  const unsigned char* b = static_cast<const unsigned char*>(bytes) + offset;
  return b[0] | (b[1] << 8);
}

int AudioReader::getUInt32LE(const void* bytes, int offset) {
  const unsigned char* b = static_cast<const unsigned char*>(bytes) + offset;
  return static_cast<int>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<unsigned>(b[3]) << 24));
}

void AudioReader::readHeader_wav() {
  const int start = m_stream->available();
  unsigned char header[12];
  readFully(m_stream, header, sizeof header);
  if (!hasTag(header, "RIFF") || !hasTag(header + 8, "WAVE"))
    lang::throwError(lang::Exception(lang::Format("Only RIFF/WAVE sounds are currently supported")));

  bool fmtSeen = false;
  while (m_stream->available() > 0) {
    unsigned char chunk[8];
    readFully(m_stream, chunk, sizeof chunk);
    const int size = getUInt32LE(chunk, 4);
    if (hasTag(chunk, "fmt ")) {
      readFormatChunk(size);
      fmtSeen = true;
    } else if (hasTag(chunk, "data")) {
      if (!fmtSeen)
        lang::throwError(lang::Exception(lang::Format("Missing fmt chunk before data chunk in wav file")));
      m_dataSize = size;
      m_dataOffset = start - m_stream->available();
      return;
    } else {
      skipChunkBody(size, size);
    }
  }
}

// Only the first 16 bytes of a "fmt " body are interpreted; extensions are skipped, and a body
// too short to hold the format is refused rather than read as garbage.
void AudioReader::readFormatChunk(int size) {
  if (size < FMT_BYTES) lang::throwError(lang::Exception(lang::Format("Too short fmt chunk in wav file")));
  unsigned char body[FMT_BYTES];
  readFully(m_stream, body, sizeof body);
  m_audioFormat = getUInt16LE(body, 0);
  if (m_audioFormat != FORMAT_PCM)
    lang::throwError(lang::Exception(
        lang::Format("WAV was not PCM! RIFF AudioEncoding TwoCC value: 0x{0,x}", m_audioFormat)));
  m_channels = getUInt16LE(body, 2);
  m_sampleRate = getUInt32LE(body, 4);
  m_byteRate = getUInt32LE(body, 8);
  m_blockAlign = getUInt16LE(body, 12);
  m_bitsPerSample = getUInt16LE(body, 14);
  skipChunkBody(size - FMT_BYTES, size);
}

// Chunks of odd size are followed by a pad byte.
void AudioReader::skipChunkBody(int bytesLeft, int chunkSize) {
  m_stream->skip(bytesLeft);
  if (chunkSize & 1) m_stream->skip(1);
}

void AudioReader::readHeader_raw(const AudioConfiguration& config) {
  m_audioFormat = FORMAT_PCM;
  m_channels = config.channels;
  m_sampleRate = config.samplesPerSecond;
  m_bitsPerSample = config.bitsPerSample;
  m_blockAlign = config.channels * config.bitsPerSample / 8;
  m_byteRate = m_sampleRate * m_blockAlign;
  m_dataSize = m_stream->available();
  m_dataOffset = 0;
  m_fileFormat = io::FILEFORMAT_WAV;
}

void AudioReader::init_mp3() {
  {
    std::lock_guard<std::mutex> lock(s_libraryMutex);
    if (++sm_refCount == 1 && mpg123_init() != MPG123_OK) {
      --sm_refCount;
      throwIOException("Failed to initialize MPG123 while reading {0}");
    }
  }
  int error = MPG123_OK;
  m_mpg123 = mpg123_new(nullptr, &error);
  if (!m_mpg123 || error != MPG123_OK) {
    if (m_mpg123) {
      deinit_mp3();
    } else {
      releaseLibrary();
    }
    throwIOException("Failed to allocate MPG123 while reading {0}");
  }
  // The format read with the header holds for the reader's life, so streams whose MPEG headers
  // change midway end there instead of switching format; and the engine reports through exceptions,
  // not through the library's printouts. Adding flags keeps the defaults (gapless decoding).
  mpg123_param(m_mpg123, MPG123_ADD_FLAGS, MPG123_NO_FRANKENSTEIN | MPG123_QUIET, 0);
  if (mpg123_open_feed(m_mpg123) != MPG123_OK)
    throwIOException("Failed to open MPG123 feed while reading {0}");
}

void AudioReader::readHeader_mp3() {
  unsigned char input[MP3_INPUT_BYTES];
  for (;;) {
    const int n = m_stream->read(input, sizeof input);
    if (n <= 0) throwIOException("Failed to read MP3 header while reading {0}");
    int result = MPG123_OK;
    decode_mp3(input, n, nullptr, 0, &result);
    if (result == MPG123_NEW_FORMAT) break;
    if (result != MPG123_NEED_MORE) throwIOException("Failed to read MP3 header while reading {0}");
  }

  long rate = 0;
  int channels = 0;
  int encoding = 0;
  mpg123_getformat(m_mpg123, &rate, &channels, &encoding);
  m_sampleRate = static_cast<int>(rate);
  m_channels = channels;
  if (encoding & MPG123_ENC_8) {
    m_bitsPerSample = 8;
  } else if (encoding & MPG123_ENC_16) {
    m_bitsPerSample = 16;
  } else if (encoding & MPG123_ENC_32) {
    m_bitsPerSample = 32;
  } else {
    throwIOException("Invalid bits per sample while reading {0}");
  }
  m_dataSize = -1;
}

void AudioReader::deinit_mp3() {
  mpg123_delete(m_mpg123);
  m_mpg123 = nullptr;
  releaseLibrary();
}

void AudioReader::releaseLibrary() {
  std::lock_guard<std::mutex> lock(s_libraryMutex);
  if (--sm_refCount == 0) mpg123_exit();
}

int AudioReader::readData_wav(void* buffer, int offset, int count) {
  if (offset < 0 || offset >= m_dataSize || offset > INT_MAX - m_dataOffset) return 0;
  if (count > m_dataSize - offset) count = m_dataSize - offset;
  m_stream->seek(m_dataOffset + offset, io::InputStream::SEEKMODE_SET);
  return m_stream->read(buffer, count);
}

int AudioReader::readData_mp3(void* buffer, int offset, int count) {
  const long target = offset / (m_channels * (m_bitsPerSample / 8));
  if (target != mpg123_tell(m_mpg123) && !seek_mp3(target)) return 0;

  int result = MPG123_OK;
  int written = decode_mp3(nullptr, 0, buffer, count, &result);
  unsigned char input[MP3_INPUT_BYTES];
  while (result == MPG123_NEED_MORE) {
    const int n = m_stream->read(input, sizeof input);
    if (n <= 0) break;
    written += decode_mp3(input, n, static_cast<char*>(buffer) + written, count - written, &result);
  }
  return written;
}

// The decoder names the input byte it must be fed from next; it is fed from there until it has
// found the frame. False when the stream ends first (a target past the end) or the decoder makes
// no progress on damaged data.
bool AudioReader::seek_mp3(long sampleFrame) {
  off_t inputOffset = 0;
  off_t result = mpg123_feedseek(m_mpg123, sampleFrame, SEEK_SET, &inputOffset);
  unsigned char input[MP3_INPUT_BYTES];
  while (result == MPG123_NEED_MORE) {
    const off_t fedFrom = inputOffset;
    m_stream->seek(static_cast<int>(fedFrom), io::InputStream::SEEKMODE_SET);
    const int n = m_stream->read(input, sizeof input);
    if (n <= 0) return false;
    mpg123_feed(m_mpg123, input, n);
    result = mpg123_feedseek(m_mpg123, sampleFrame, SEEK_SET, &inputOffset);
    if (result == MPG123_NEED_MORE && inputOffset <= fedFrom) return false;
  }
  if (result < 0) return false;
  m_stream->seek(static_cast<int>(inputOffset), io::InputStream::SEEKMODE_SET);
  return true;
}

int AudioReader::decode_mp3(const void* input, int inputBytes, void* buffer, int count, int* result) {
  size_t done = 0;
  *result =
      mpg123_decode(m_mpg123, static_cast<const unsigned char*>(input), inputBytes, buffer, count, &done);
  return static_cast<int>(done);
}

void AudioReader::throwIOException(const char* pattern) const {
  lang::throwError(io::IOException(lang::Format(pattern, m_stream->toString())));
}

}  // namespace audio
