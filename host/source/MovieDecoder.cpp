/*
 * Opens movies through the separately loaded movie module and turns the failure reasons it hands
 * back into MovieError exceptions. Both constructors go through movieEngine() and opened(), so a
 * constructed decoder has a movie and the other methods use m_movie without a check.
 */
#include <host/MovieDecoder.h>

#include "EngineModules.h"
#include "MovieEngine.h"

namespace host {

namespace {

// The movie module's entry points; throws MovieError when it cannot be loaded.
engines::MovieEngine& movieEngine() {
  // Static, so the module's answer is kept: after a failed load each later movie throws with the
  // same reason.
  static const engines::Entry entry = engines::callEntry(engines::MOVIE_MODULE, engines::MOVIE_ENTRY);
  if (!entry.engine) throw MovieError("the movie decoders cannot be loaded: " + entry.failure);
  return *static_cast<engines::MovieEngine*>(entry.engine);
}

std::unique_ptr<engines::Movie> opened(std::unique_ptr<engines::Movie> movie, const std::string& error) {
  if (!movie) throw MovieError(error);
  return movie;
}

}  // namespace

MovieDecoder::MovieDecoder(const std::string& path, int soundRate) {
  std::string error;
  m_movie = opened(movieEngine().open(path, soundRate, error), error);
}

MovieDecoder::MovieDecoder(const uint8_t* data, size_t size, int soundRate) {
  std::string error;
  m_movie = opened(movieEngine().open(data, size, soundRate, error), error);
}

MovieDecoder::~MovieDecoder() = default;

bool MovieDecoder::hasSound() const {
  return m_movie->hasSound();
}

int MovieDecoder::soundRate() const {
  return m_movie->soundRate();
}

int64_t MovieDecoder::durationMicros() const {
  return m_movie->durationMicros();
}

bool MovieDecoder::decodeNext(Sink& sink) {
  std::string error;
  const bool more = m_movie->decodeNext(sink, error);
  // The reason decides, not the answer: false with an empty error is passed on as an ordinary
  // result.
  if (!error.empty()) throw MovieError(error);
  return more;
}

}  // namespace host
