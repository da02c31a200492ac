#include <host/MoviePlayer.h>

#include "MovieStream.h"

#include <host/Application.h>
#include <host/Clock.h>
#include <host/Log.h>
#include <host/MovieSoundOutput.h>
#include <host/Window.h>

#include <algorithm>

namespace host {

namespace {

MoviePlayer* presentedPlayer = nullptr;

// Frames are shown 60 times a second by the clock.
const int64_t FRAME_MICROS = 16667;
// With the fixed frame step a frame waits this long at most for its picture to be decoded.
const int64_t DECODING_STALL_MICROS = 10000000;

bool contains(const std::vector<MoviePlayerObserver*>& observers, MoviePlayerObserver* observer) {
  return std::find(observers.begin(), observers.end(), observer) != observers.end();
}

bool hasFixedFrameStep() {
  return Application::shared().options().fixedFrameStep;
}

}  // namespace

MoviePlayer::MoviePlayer(std::string contentPath) : m_contentPath(std::move(contentPath)) {}

MoviePlayer::~MoviePlayer() {
  stopPlayback();
  if (presentedPlayer == this) presentedPlayer = nullptr;
}

MoviePlayer* MoviePlayer::presented() {
  return presentedPlayer;
}

void MoviePlayer::addObserver(MoviePlayerObserver* observer, MoviePlayerNotification notification) {
  std::vector<MoviePlayerObserver*>& observers = m_observers[notification];
  if (!contains(observers, observer)) observers.push_back(observer);
}

void MoviePlayer::removeObserver(MoviePlayerObserver* observer, MoviePlayerNotification notification) {
  std::vector<MoviePlayerObserver*>& observers = m_observers[notification];
  observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
}

void MoviePlayer::present(View* view) {
  m_presentingView = view;
  presentedPlayer = this;
  start();
}

void MoviePlayer::dismiss() {
  m_presentingView = nullptr;
  if (presentedPlayer == this) presentedPlayer = nullptr;
}

void MoviePlayer::start() {
  stopPlayback();
  m_picture = MoviePicture();
  m_pictureInterval = 0;
  m_time = 0;
  m_frames = 0;
  m_clockRuns = false;
  m_clockAnchor = Clock::now();
  try {
    const int soundRate = m_soundContext ? MovieSoundOutput::deviceRate(m_soundContext) : 0;
    std::unique_ptr<MovieDecoder> decoder(new MovieDecoder(m_contentPath, soundRate));
    if (decoder->hasSound()) m_sound.reset(new MovieSoundOutput(m_soundContext, soundRate));
    m_stream.reset(new MovieStream(std::move(decoder)));
  } catch (const MovieError& e) {
    // The end comes on the next turn: whoever presented the player is not told from inside.
    log("movie %s: %s", m_contentPath.c_str(), e.what());
    RunLoop::main().perform([this] { endPlayback(); }, this);
    return;
  }
  if (!hasFixedFrameStep()) m_timer = RunLoop::main().addTimer(FRAME_MICROS, true, [this] { showFrame(); });
  RunLoop::main().perform([this] { showFrame(); }, this);
}

void MoviePlayer::showFrame() {
  if (!m_stream) return;
  m_time = advanceClock();
  if (hasFixedFrameStep() && !m_stream->awaitPicturesUpTo(m_time, DECODING_STALL_MICROS)) {
    fail("decoding stalled");
    return;
  }
  const std::string error = m_stream->error();
  if (!error.empty()) {
    fail(error);
    return;
  }
  m_stream->dropSoundBefore(m_time);
  if (m_sound) {
    m_sound->queue([this](MovieSound& sound) { return m_stream->takeSound(sound); });
    m_sound->play(m_stream->isShortOfSound());
  }
  MoviePicture due;
  if (m_stream->takeDuePicture(m_time, due)) {
    if (!m_picture.rgba.empty()) m_pictureInterval = due.timeMicros - m_picture.timeMicros;
    m_picture = std::move(due);
    m_pictureChanged = true;
  }
  Window* window = Window::main();
  if (presentedPlayer == this && window && !m_picture.rgba.empty()) {
    window->presentMovie(m_pictureChanged ? m_picture.rgba.data() : nullptr, m_picture.width,
                         m_picture.height);
    m_pictureChanged = false;
  }
  if (hasEnded())
    endPlayback();
  else
    scheduleNextFrame();
}

// The sound's position while it plays. When it does not, the clock waits for it, unless no sound
// can come before pictures are taken (the sound is over, or lies further on in the file): then,
// as for a movie without sound, the wall clock moves it on (or the fixed frame step does). It
// starts with the sound, or without sound with the first picture.
int64_t MoviePlayer::advanceClock() {
  if (hasFixedFrameStep()) return m_frames++ * Options::FIXED_FRAME_MICROS;
  const int64_t now = Clock::now();
  int64_t time = now - m_clockAnchor;
  const bool soundPlays = m_sound && m_sound->position(time);
  const bool runsFree = m_clockRuns && (!m_sound || m_stream->isShortOfSound());
  if (!soundPlays && !runsFree) time = m_time;
  m_clockRuns =
      m_clockRuns || soundPlays || (!m_sound && m_stream->hasPictures()) || m_stream->isDecoderDone();
  m_clockAnchor = now - time;
  return time;
}

// Everything decoded has been shown and heard, and the last picture has had its time. With the fixed
// frame step the movie's clock runs ahead of the sound device: the sound has been heard once the
// clock has passed its end.
bool MoviePlayer::hasEnded() const {
  if (!m_stream->isFinished() || m_time < m_picture.timeMicros + m_pictureInterval) return false;
  if (hasFixedFrameStep()) return m_time >= m_stream->soundEndMicros();
  return !m_sound || m_sound->isIdle();
}

void MoviePlayer::scheduleNextFrame() {
  if (hasFixedFrameStep()) RunLoop::main().perform([this] { showFrame(); }, this);
}

void MoviePlayer::stopPlayback() {
  RunLoop::main().cancelPerforms(this);
  if (m_timer) RunLoop::main().cancelTimer(m_timer);
  m_timer = 0;
  m_stream.reset();  // joins the decoding thread
  m_sound.reset();
}

void MoviePlayer::fail(const std::string& reason) {
  log("movie %s: %s", m_contentPath.c_str(), reason.c_str());
  endPlayback();
}

void MoviePlayer::endPlayback() {
  stopPlayback();
  if (post(MoviePlayerNotification::PLAYBACK_DID_FINISH)) post(MoviePlayerNotification::DID_EXIT_FULLSCREEN);
}

bool MoviePlayer::post(MoviePlayerNotification notification) {
  const LifeToken::Watch watch = m_lifeToken.watch();
  // Observers may register, unregister or destroy the player while they are told.
  const std::vector<MoviePlayerObserver*> observers = m_observers[notification];
  for (MoviePlayerObserver* observer : observers) {
    if (!contains(m_observers[notification], observer)) continue;
    observer->moviePlayerNotification(*this, notification);
    if (!watch.alive()) return false;
  }
  return true;
}

}  // namespace host
