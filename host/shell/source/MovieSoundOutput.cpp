#include <host/MovieSoundOutput.h>
#include <host/OpenALThreadContext.h>

namespace host {

namespace {

// About 0.35 s of sound at 1024 samples a buffer, played from 3.
const int BUFFER_COUNT = 16;
const int START_BUFFERS = 3;

}  // namespace

int MovieSoundOutput::deviceRate(ALCcontext* context) {
  ALCint rate = 0;
  if (ALCdevice* device = alcGetContextsDevice(context)) alcGetIntegerv(device, ALC_FREQUENCY, 1, &rate);
  return rate;
}

MovieSoundOutput::MovieSoundOutput(ALCcontext* context, int rate) : m_context(context), m_rate(rate) {
  OpenALThreadContext bound(m_context);
  alGenSources(1, &m_source);
  alSourcei(m_source, AL_SOURCE_RELATIVE, AL_TRUE);
  alSourcef(m_source, AL_ROLLOFF_FACTOR, 0.0f);
  m_free.resize(BUFFER_COUNT);
  alGenBuffers(BUFFER_COUNT, m_free.data());
}

MovieSoundOutput::~MovieSoundOutput() {
  OpenALThreadContext bound(m_context);
  alSourceStop(m_source);
  alSourcei(m_source, AL_BUFFER, 0);
  alDeleteSources(1, &m_source);
  for (const Queued& queued : m_queued) m_free.push_back(queued.buffer);
  alDeleteBuffers(ALsizei(m_free.size()), m_free.data());
}

ALint MovieSoundOutput::sourceInt(ALenum parameter) const {
  ALint value = 0;
  alGetSourcei(m_source, parameter, &value);
  return value;
}

// The context is bound. A source that ran dry counts every buffer queued on it as played, even
// one queued after it stopped: it is rewound once its buffers are reclaimed, so that what comes
// next waits to be played. (The state is read first: only this thread starts the source again.)
void MovieSoundOutput::reclaimPlayed() {
  const bool ranDry = sourceInt(AL_SOURCE_STATE) == AL_STOPPED;
  ALint played = sourceInt(AL_BUFFERS_PROCESSED);
  for (; played > 0 && !m_queued.empty(); --played) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(m_source, 1, &buffer);
    m_free.push_back(buffer);
    m_queued.pop_front();
  }
  if (ranDry) alSourceRewind(m_source);
}

void MovieSoundOutput::queue(const std::function<bool(MovieSound&)>& take) {
  OpenALThreadContext bound(m_context);
  reclaimPlayed();
  MovieSound sound;
  while (!m_free.empty() && take(sound)) {
    const ALuint buffer = m_free.back();
    m_free.pop_back();
    alBufferData(buffer, AL_FORMAT_STEREO16, sound.samples.data(),
                 ALsizei(sound.samples.size() * sizeof(int16_t)), m_rate);
    alSourceQueueBuffers(m_source, 1, &buffer);
    m_queued.push_back({buffer, sound.timeMicros});
  }
}

void MovieSoundOutput::play(bool noMoreSoundSoon) {
  OpenALThreadContext bound(m_context);
  const bool enough = m_queued.size() >= size_t(START_BUFFERS) || noMoreSoundSoon;
  if (!m_queued.empty() && enough && sourceInt(AL_SOURCE_STATE) != AL_PLAYING) alSourcePlay(m_source);
}

bool MovieSoundOutput::position(int64_t& micros) {
  OpenALThreadContext bound(m_context);
  reclaimPlayed();
  if (m_queued.empty() || sourceInt(AL_SOURCE_STATE) != AL_PLAYING) return false;
  micros = m_queued.front().timeMicros + int64_t(sourceInt(AL_SAMPLE_OFFSET)) * 1000000 / m_rate;
  return true;
}

bool MovieSoundOutput::isIdle() {
  OpenALThreadContext bound(m_context);
  reclaimPlayed();
  return m_queued.empty();
}

}  // namespace host
