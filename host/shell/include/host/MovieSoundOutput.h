#ifndef HOST_MOVIESOUNDOUTPUT_H
#define HOST_MOVIESOUNDOUTPUT_H

#include <host/MovieDecoder.h>

#include <AL/al.h>
#include <AL/alc.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace host {

// A movie's sound on an OpenAL source of its own, in the caller's context at the device's rate.
// Its position is the movie's clock while it plays: each buffer keeps the movie time of its first
// sample, so the clock follows the sound exactly, across gaps and after the source ran dry.
class MovieSoundOutput {
 public:
  // The rate of context's device (the rate to decode the sound at).
  static int deviceRate(ALCcontext* context);

  MovieSoundOutput(ALCcontext* context, int rate);
  ~MovieSoundOutput();
  MovieSoundOutput(const MovieSoundOutput&) = delete;
  MovieSoundOutput& operator=(const MovieSoundOutput&) = delete;

  // Hands the source the sound that take gives, up to a few tenths of a second ahead.
  void queue(const std::function<bool(MovieSound&)>& take);
  // Starts the source once enough is queued, or with whatever is queued when no more sound can
  // come for now (the movie's sound is over, or the decoder waits for pictures to be taken).
  void play(bool noMoreSoundSoon);
  // The movie time of the sample playing now; false while the source does not play.
  bool position(int64_t& micros);
  // Whether every buffer handed to the source has played.
  bool isIdle();

 private:
  struct Queued {
    ALuint buffer;
    int64_t timeMicros;
  };
  ALCcontext* m_context;
  int m_rate;
  ALuint m_source = 0;
  std::vector<ALuint> m_free;
  std::deque<Queued> m_queued;  // in play order

  void reclaimPlayed();
  ALint sourceInt(ALenum parameter) const;
};

}  // namespace host

#endif
