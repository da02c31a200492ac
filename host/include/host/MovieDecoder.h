#ifndef HOST_MOVIEDECODER_H
#define HOST_MOVIEDECODER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace host {

namespace engines {
class Movie;
}

// Why a movie cannot be played: the message is the reason, for a log line that names the file.
class MovieError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One picture of a movie, RGBA, top row first, with the time it is due from the movie's start.
struct MoviePicture {
  int64_t timeMicros = 0;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

// A stretch of a movie's sound: interleaved 16-bit stereo samples at the decoder's sound rate,
// with the time its first sample is due from the movie's start.
struct MovieSound {
  int64_t timeMicros = 0;
  std::vector<int16_t> samples;
};

// Demultiplexes and decodes a movie with FFmpeg's libraries, loaded with the first movie: its
// best video stream into RGBA pictures and its best sound stream (if any) into 16-bit stereo at a
// rate of the caller's choice. The input is read from its one file or from memory only: a
// container that names other files or network addresses cannot make the decoder open them. What
// the libraries may allocate for one movie is bounded, so that a small file cannot claim a large
// amount of memory. One thread at a time.
class MovieDecoder {
 public:
  // Pictures larger than this on either side, or of more pixels, are refused: what a movie may
  // make the decoder hold follows from them.
  static const int MAX_PICTURE_SIDE = 4096;
  static const int MAX_PICTURE_PIXELS = 2048 * 2048;
  static const int SOUND_CHANNELS = 2;

  // Receives what the decoder makes.
  class Sink {
   public:
    virtual ~Sink() = default;
    virtual void picture(MoviePicture&& picture) = 0;
    virtual void sound(MovieSound&& sound) = 0;
  };

  // Opens the movie file at path. soundRate is the rate the sound is delivered at; 0 leaves the
  // sound out. Throws MovieError with the reason when the file cannot be opened, is not a movie,
  // has no video stream, needs a decoder the libraries lack or has pictures of an absurd size, or
  // when the libraries cannot be loaded.
  MovieDecoder(const std::string& path, int soundRate);
  // The same over size bytes at data, which must outlive the decoder.
  MovieDecoder(const uint8_t* data, size_t size, int soundRate);
  ~MovieDecoder();
  MovieDecoder(const MovieDecoder&) = delete;
  MovieDecoder& operator=(const MovieDecoder&) = delete;

  bool hasSound() const;
  int soundRate() const;
  // The movie's length as its container states it; 0 when it does not.
  int64_t durationMicros() const;

  // Reads the next packet and hands sink what it decodes to; at the end of the input, the
  // decoders' last pictures and sound. Answers false once everything was delivered. Throws
  // MovieError when the stream is corrupt or cut short.
  bool decodeNext(Sink& sink);

 private:
  std::unique_ptr<engines::Movie> m_movie;
};

}  // namespace host

#endif
