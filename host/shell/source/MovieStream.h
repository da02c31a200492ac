#ifndef HOST_SOURCE_MOVIESTREAM_H
#define HOST_SOURCE_MOVIESTREAM_H

#include <host/MovieDecoder.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace host {

// Runs a movie's decoder on a thread of its own, a little ahead of playback: at most
// MAX_PICTURES pictures and MAX_SOUND_MICROS of sound wait to be taken, so memory stays bounded
// whatever the movie's size or length (a packet may add a few more pictures than that at once).
class MovieStream : private MovieDecoder::Sink {
 public:
  static const size_t MAX_PICTURES = 8;
  static const int64_t MAX_SOUND_MICROS = 2000000;

  // Starts decoding at once; decoder has been opened.
  explicit MovieStream(std::unique_ptr<MovieDecoder> decoder);
  // Stops the thread.
  ~MovieStream() override;
  MovieStream(const MovieStream&) = delete;
  MovieStream& operator=(const MovieStream&) = delete;

  bool hasSound() const { return m_hasSound; }

  bool hasPictures();
  // Moves the latest picture due at timeMicros into picture, dropping the older ones due; false
  // when none is due.
  bool takeDuePicture(int64_t timeMicros, MoviePicture& picture);
  // Whether every picture due at timeMicros has been decoded (or the decoder has stopped); waits
  // up to waitMicros of real time for that.
  bool awaitPicturesUpTo(int64_t timeMicros, int64_t waitMicros);
  // The next stretch of sound, if one waits.
  bool takeSound(MovieSound& sound);
  // Drops the sound that ends before timeMicros.
  void dropSoundBefore(int64_t timeMicros);

  // Whether the decoder has delivered everything and it has all been taken.
  bool isFinished();
  // Where the sound delivered so far ends on the movie's clock; 0 without sound.
  int64_t soundEndMicros();
  // Whether no sound waits and none will come until pictures are taken: the decoder has stopped,
  // or waits with its pictures full.
  bool isShortOfSound();
  // Whether the decoder has stopped, at the end or with an error.
  bool isDecoderDone();
  // Why decoding stopped early; empty while it has not.
  std::string error();

 private:
  std::unique_ptr<MovieDecoder> m_decoder;
  const bool m_hasSound;
  const int m_soundRate;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<MoviePicture> m_pictures;
  std::deque<MovieSound> m_sound;
  int64_t m_soundMicros = 0;  // of m_sound
  int64_t m_soundEndMicros = 0;
  bool m_decoderDone = false;
  bool m_stopping = false;
  std::string m_error;
  std::thread m_thread;

  void run();
  // Whether the thread should wait before decoding more; m_mutex is held.
  bool hasEnough() const;
  int64_t lengthMicros(const MovieSound& sound) const;
  void picture(MoviePicture&& picture) override;
  void sound(MovieSound&& sound) override;
};

}  // namespace host

#endif
