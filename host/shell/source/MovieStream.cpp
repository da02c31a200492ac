/*
 * Hands decoded pictures and sound from a decoding thread to the player through two queues guarded
 * by one mutex. run() decodes until hasEnough() holds, the decoder delivering through picture()
 * and sound(); taking or dropping entries wakes it again. One condition variable serves both
 * directions, so each wait rechecks its own predicate.
 */
#include "MovieStream.h"

#include <algorithm>
#include <chrono>

namespace host {

// m_thread is declared last in the class, so everything run() touches is built before the thread
// starts.
MovieStream::MovieStream(std::unique_ptr<MovieDecoder> decoder)
    : m_decoder(std::move(decoder)),
      m_hasSound(m_decoder->hasSound()),
      m_soundRate(m_decoder->soundRate()),
      m_thread([this] { run(); }) {}

MovieStream::~MovieStream() {
  {
    // Set under the lock, so that the thread cannot miss it between testing its predicate and
    // going to sleep.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
  }
  m_changed.notify_all();
  m_thread.join();
}

void MovieStream::run() {
  std::string error;
  try {
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_stopping || !hasEnough(); });
        if (m_stopping) break;
      }
      // Called unlocked: picture() and sound() lock m_mutex themselves, and it is not recursive.
      if (!m_decoder->decodeNext(*this)) break;
    }
  } catch (const MovieError& e) {
    error = e.what();
  } catch (const std::bad_alloc&) {
    error = "out of memory";
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_decoderDone = true;
  m_error = error;
  m_changed.notify_all();
}

bool MovieStream::hasEnough() const {
  return m_pictures.size() >= MAX_PICTURES || m_soundMicros >= MAX_SOUND_MICROS;
}

int64_t MovieStream::lengthMicros(const MovieSound& sound) const {
  // Rounds down: 2048 samples in two channels at 44100 Hz give 1024 * 1000000 / 44100 = 23219.
  // m_soundMicros grows and shrinks by this same result, so it returns to exactly 0.
  return int64_t(sound.samples.size() / MovieDecoder::SOUND_CHANNELS) * 1000000 / m_soundRate;
}

void MovieStream::picture(MoviePicture&& picture) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_pictures.push_back(std::move(picture));
  m_changed.notify_all();
}

void MovieStream::sound(MovieSound&& sound) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_soundMicros += lengthMicros(sound);
  m_soundEndMicros = std::max(m_soundEndMicros, sound.timeMicros + lengthMicros(sound));
  m_sound.push_back(std::move(sound));
}

bool MovieStream::hasPictures() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return !m_pictures.empty();
}

bool MovieStream::takeDuePicture(int64_t timeMicros, MoviePicture& picture) {
  std::lock_guard<std::mutex> lock(m_mutex);
  bool taken = false;
  // With pictures at 0, 33333 and 66666 and a time of 50000, the first is overwritten, 33333 is
  // returned and 66666 stays.
  while (!m_pictures.empty() && m_pictures.front().timeMicros <= timeMicros) {
    picture = std::move(m_pictures.front());
    m_pictures.pop_front();
    taken = true;
  }
  if (taken) m_changed.notify_all();
  return taken;
}

bool MovieStream::awaitPicturesUpTo(int64_t timeMicros, int64_t waitMicros) {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_changed.wait_for(lock, std::chrono::microseconds(waitMicros), [&] {
    // With pictures in time order, one later than timeMicros shows that none due is still to come.
    // A full queue ends the wait too, as the decoder is then held until pictures are taken.
    return m_decoderDone || (!m_pictures.empty() && m_pictures.back().timeMicros > timeMicros) ||
           m_pictures.size() >= MAX_PICTURES;
  });
}

bool MovieStream::takeSound(MovieSound& sound) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_sound.empty()) return false;
  sound = std::move(m_sound.front());
  m_sound.pop_front();
  m_soundMicros -= lengthMicros(sound);
  m_changed.notify_all();
  return true;
}

void MovieStream::dropSoundBefore(int64_t timeMicros) {
  std::lock_guard<std::mutex> lock(m_mutex);
  bool dropped = false;
  while (!m_sound.empty() && m_sound.front().timeMicros + lengthMicros(m_sound.front()) < timeMicros) {
    m_soundMicros -= lengthMicros(m_sound.front());
    m_sound.pop_front();
    dropped = true;
  }
  if (dropped) m_changed.notify_all();
}

bool MovieStream::isFinished() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // After an error this stays false even with both queues empty, so callers have to check error()
  // as well.
  return m_decoderDone && m_error.empty() && m_pictures.empty() && m_sound.empty();
}

int64_t MovieStream::soundEndMicros() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_soundEndMicros;
}

bool MovieStream::isShortOfSound() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_sound.empty() && (m_decoderDone || m_pictures.size() >= MAX_PICTURES);
}

bool MovieStream::isDecoderDone() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_decoderDone;
}

std::string MovieStream::error() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_error;
}

}  // namespace host
