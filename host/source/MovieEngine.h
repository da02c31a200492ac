#ifndef HOST_SOURCE_MOVIEENGINE_H
#define HOST_SOURCE_MOVIEENGINE_H

// The movie decoders behind host::MovieDecoder, private to host/: FFmpeg's libraries in a module
// loaded on the first movie (host/engines/MovieEngine.cpp; see EngineModules.h). Failures come
// back as reasons, never thrown across the module's edge.

#include <host/MovieDecoder.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace host::engines {

// One open movie: MovieDecoder's work.
class Movie {
 public:
  virtual ~Movie() = default;
  virtual bool hasSound() const = 0;
  virtual int soundRate() const = 0;
  virtual int64_t durationMicros() const = 0;
  // As MovieDecoder::decodeNext; a failure answers false with its reason in error.
  virtual bool decodeNext(MovieDecoder::Sink& sink, std::string& error) = 0;
};

// The module's entry points: a movie opened from a file or from memory (which must outlive it), or
// null with the reason in error.
class MovieEngine {
 public:
  virtual std::unique_ptr<Movie> open(const std::string& path, int soundRate, std::string& error) = 0;
  virtual std::unique_ptr<Movie> open(const uint8_t* data, size_t size, int soundRate,
                                      std::string& error) = 0;

 protected:
  ~MovieEngine() = default;
};

}  // namespace host::engines

#endif
