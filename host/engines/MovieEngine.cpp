/*
 * Lets FFmpeg play movies from a file path or from a block of memory. Either way of opening makes
 * an Input, which moves into the Streams of a new FfmpegMovie, and decodeNext then passes what the
 * streams decode to the caller's sink. Failures travel inside as MovieError and are turned into an
 * error string at the two places where the engine's callers come in, opening and decoding.
 */
#include "MovieEngine.h"
#include "EngineModules.h"
#include "FfmpegStreams.h"

#include <io/RegularFile.h>

namespace host {

namespace {

// Lower levels are more severe: a warning (24) is above AV_LOG_ERROR (16) and is dropped. A
// message too long for the buffer is cut short but still terminated, and a later error replaces
// it.
void keepLibraryError(void*, int level, const char* format, va_list args) {
  if (level > AV_LOG_ERROR) return;
  vsnprintf(t_lastLibraryError, sizeof t_lastLibraryError, format, args);
  const size_t length = strlen(t_lastLibraryError);
  if (length > 0 && t_lastLibraryError[length - 1] == '\n') t_lastLibraryError[length - 1] = 0;
}

// FFmpeg's own diagnostics are not printed. The log and the largest block are the libraries'
// global settings, which the camera's module leaves alone.
void setUpLibraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    av_log_set_callback(keepLibraryError);
    av_max_alloc(MAX_ALLOCATION);
  });
}

class FileInput : public Input {
 public:
  // Only a regular file: a FIFO would block the open, a device never end.
  explicit FileInput(const std::string& path) {
    std::string whyNot;
    m_file = io::openRegularFile(path, &whyNot);
    if (!m_file) throw MovieError("cannot open: " + whyNot);
  }
  // m_file is not null here: the constructor throws when the open fails, and then no destructor
  // runs.
  ~FileInput() override { fclose(m_file); }

  int read(uint8_t* buffer, int size) override {
    const size_t n = fread(buffer, 1, size_t(size), m_file);
    // Bytes read before an error are still delivered; -1 comes only when nothing was read. The end
    // of the file gives 0.
    return n > 0 || !ferror(m_file) ? int(n) : -1;
  }
  int64_t seek(int64_t offset, int whence) override {
    if (whence == AVSEEK_SIZE) {
      const off_t here = ftello(m_file);
      if (fseeko(m_file, 0, SEEK_END) != 0) return AVERROR(EIO);
      const off_t size = ftello(m_file);
      // Asking for the size must not move the reading position, so it is put back after the jump
      // to the end.
      fseeko(m_file, here, SEEK_SET);
      return size;
    }
    return fseeko(m_file, offset, whence) == 0 ? int64_t(ftello(m_file)) : AVERROR(EIO);
  }

 private:
  FILE* m_file;
};

class MemoryInput : public Input {
 public:
  // The bytes are not copied, so they must outlive the movie that reads them.
  MemoryInput(const uint8_t* data, size_t size) : m_data(data), m_size(int64_t(size)) {}

  int read(uint8_t* buffer, int size) override {
    // With 100 bytes left, a request for 4096 gets 100 and the next one 0.
    const int n = int(std::min<int64_t>(size, m_size - m_position));
    memcpy(buffer, m_data + m_position, size_t(n));
    m_position += n;
    return n;
  }
  int64_t seek(int64_t offset, int whence) override {
    if (whence == AVSEEK_SIZE) return m_size;
    const int64_t base = whence == SEEK_CUR ? m_position : whence == SEEK_END ? m_size : 0;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return AVERROR(EINVAL);
    // Keeps the position within 0 and m_size, on which read relies for a count that is not
    // negative. The end itself is allowed: in 100 bytes, SEEK_END with -30 gives 70, with 0 gives
    // 100.
    if (base + offset < 0 || base + offset > m_size) return AVERROR(EINVAL);
    return m_position = base + offset;
  }

 private:
  const uint8_t* m_data;
  int64_t m_size;
  int64_t m_position = 0;
};

class FfmpegMovie final : public engines::Movie {
 public:
  FfmpegMovie(std::unique_ptr<Input> input, int soundRate) : m_streams(std::move(input), soundRate) {
    m_streams.open();
  }

  bool hasSound() const override { return m_streams.soundIndex >= 0; }

  int soundRate() const override { return m_streams.soundRate; }

  int64_t durationMicros() const override {
    const int64_t duration = m_streams.format->duration;
    // An unknown duration is reported as 0.
    return duration == AV_NOPTS_VALUE || duration < 0 ? 0
                                                      : av_rescale_q(duration, AV_TIME_BASE_Q, MICROSECONDS);
  }

  // error is written only when a MovieError is caught; a plain false from the streams leaves it as
  // the caller passed it.
  bool decodeNext(MovieDecoder::Sink& sink, std::string& error) override {
    try {
      return m_streams.decodeNext(sink);
    } catch (const MovieError& e) {
      error = e.what();
      return false;
    }
  }

 private:
  Streams m_streams;
};

class FfmpegEngine final : public engines::MovieEngine {
 public:
  std::unique_ptr<engines::Movie> open(const std::string& path, int soundRate, std::string& error) override {
    return opened([&] { return std::make_unique<FileInput>(path); }, soundRate, error);
  }

  std::unique_ptr<engines::Movie> open(const uint8_t* data, size_t size, int soundRate,
                                       std::string& error) override {
    return opened([&] { return std::make_unique<MemoryInput>(data, size); }, soundRate, error);
  }

 private:
  // Takes a function rather than a finished input, so that the input is made inside the try and a
  // FileInput that cannot open its file is reported like any other failure.
  template <typename MakeInput>
  static std::unique_ptr<engines::Movie> opened(MakeInput makeInput, int soundRate, std::string& error) {
    try {
      return std::make_unique<FfmpegMovie>(makeInput(), soundRate);
    } catch (const MovieError& e) {
      error = e.what();
      return nullptr;
    }
  }
};

}  // namespace

}  // namespace host

VE_ENGINE_ENTRY void* ve_movie_engine_1() {
  static host::FfmpegEngine engine;
  // The cast comes before the pointer loses its type: whoever receives the void* has to cast it
  // back to exactly MovieEngine. The engine is static, so the receiver must not delete it.
  return static_cast<host::engines::MovieEngine*>(&engine);
}
