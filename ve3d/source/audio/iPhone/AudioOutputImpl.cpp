#include <audio/iPhone/AudioOutputImpl.h>

#include <host/AudioSession.h>
#include <host/OpenALThreadContext.h>
#include <host/ThreadPriority.h>
#include <lang/Functor.h>

#define AL_ALEXT_PROTOTYPES
#include <AL/alext.h>

#include <pthread.h>

#include <mutex>

namespace audio {

namespace {

// The refill thread runs above the game so the queue does not run dry under load.
const int REFILL_PRIORITY_BOOST = 5;
// Finished buffers the refill thread waits for, so it mixes in batches.
const ALint MIN_BUFFERS_TO_REFILL = 2;
// alSourceStop is synchronous in OpenAL Soft; the poll only guards against a device that is not.
const int MAX_STOP_POLLS = 1000;

ALenum alFormat(const AudioConfiguration& config) {
  if (config.channels == 1) return config.bitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
  return config.bitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}

int frameBytes(const AudioConfiguration& config) {
  return config.channels * (config.bitsPerSample / 8);
}

}  // namespace

std::atomic<int> AudioOutputImpl::s_outputStartedCount{0};

AudioOutputImpl::AudioOutputImpl(const AudioConfiguration& config)
    : m_config(config),
      m_buffers(),
      m_source(0),
      m_format(0),
      m_masterGain(-1.0f),
      m_maxGain(1.0f),
      m_bufferBytes(0),
      m_running(false),
      m_buffersDiscarded(0) {
  checkDeviceConfiguration(config, "AudioOutput");
  m_device = OpenALDevice::open();
  m_format = alFormat(config);
  m_bufferBytes = bufferBytes(config);
  m_mixData.resize(m_bufferBytes, 0);
}

AudioOutputImpl::~AudioOutputImpl() {
  std::lock_guard<lang::Mutex> lock(m_mutex);
  if (m_running) stopRunning();
}

int AudioOutputImpl::bufferBytes(const AudioConfiguration& config) {
  const int frame = frameBytes(config);
  int size = config.samplesPerSecond * frame / 40;
  if (size % frame != 0) size += frame - size % frame;
  int power = 1;
  while (power < size) power <<= 1;
  return power;
}

bool AudioOutputImpl::startOutput() {
  std::lock_guard<lang::Mutex> lock(m_mutex);
  if (m_running) return true;
  m_running = true;
  ++s_outputStartedCount;
  m_mixer.start();

  host::AudioSession::initialize();
  host::AudioSession::setCategory(host::AudioSession::CATEGORY_AMBIENT_SOUND);
  host::AudioSession::setActive(true);

  if (hasContext()) {
    startSource();
  } else {
    startDiscarding();
  }
  m_thread = new lang::Thread(
      lang::Functor(new lang::Func1<AudioOutputImpl>(this, &AudioOutputImpl::threadFunc)), true);
  // Taken under a real-time policy; the default scheduler refuses it, and the thread then lowers its
  // nice level instead (threadFunc).
  m_thread->setPriority(m_thread->priority() + REFILL_PRIORITY_BOOST);
  return true;
}

void AudioOutputImpl::stopOutput() {
  std::lock_guard<lang::Mutex> lock(m_mutex);
  if (m_running) stopRunning();
}

void AudioOutputImpl::setMasterVolume(float volume) {
  m_masterGain = volume;
  if (m_running && hasContext()) {
    host::OpenALThreadContext bound(m_device->context());
    alSourcef(m_source, AL_GAIN, volume);
  }
}

void AudioOutputImpl::threadFunc() {
  pthread_setname_np(pthread_self(), REFILL_THREAD_NAME);
  // Mixing starts at once: a RealtimeKit that answers slowly, or not at all, is asked beside it.
  const host::NiceLevelRaise raised(REFILL_PRIORITY_BOOST);
  host::OpenALThreadContext bound(m_device->context());
  while (m_running) {
    m_device->awaitPlayback();
    if (hasContext()) {
      refillSource();
    } else {
      discardElapsed();
    }
  }
}

void AudioOutputImpl::mixBuffer() {
  if (m_config.bitsPerSample == 8) {
    m_mixer.mixUnlimited8(m_config, m_mixData.data(), m_bufferBytes);
  } else {
    m_mixer.mixUnlimited16(m_config, m_mixData.data(), m_bufferBytes);
  }
}

void AudioOutputImpl::adoptMaxGainIfUnset() {
  if (m_masterGain == -1.0f) m_masterGain = m_maxGain;
}

// Everything of a stop after the running check; m_mutex is held.
void AudioOutputImpl::stopRunning() {
  m_running = false;
  const bool lastOutput = --s_outputStartedCount == 0;
  m_thread = nullptr;  // joins: the refill thread ends its cycle and sees the flag
  if (hasContext()) stopSource();
  m_mixer.stop();
  if (lastOutput) host::AudioSession::setActive(false);
}

void AudioOutputImpl::startSource() {
  ALCcontext* context = m_device->context();
  host::OpenALThreadContext bound(context);
  alcMakeContextCurrent(context);
  alcProcessContext(context);
  alGenBuffers(BUFFER_COUNT, m_buffers);
  alGenSources(1, &m_source);
  alGetSourcef(m_source, AL_MAX_GAIN, &m_maxGain);
  adoptMaxGainIfUnset();

  alSource3f(m_source, AL_POSITION, 0.0f, 0.0f, 0.0f);
  alSource3f(m_source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
  alSource3f(m_source, AL_DIRECTION, 0.0f, 0.0f, 0.0f);
  alSourcef(m_source, AL_ROLLOFF_FACTOR, 0.0f);
  alSourcei(m_source, AL_SOURCE_RELATIVE, AL_TRUE);
  alSourcef(m_source, AL_GAIN, m_masterGain);

  for (ALuint buffer : m_buffers) {
    mixBuffer();
    alBufferData(buffer, m_format, m_mixData.data(), m_bufferBytes, m_config.samplesPerSecond);
  }
  alSourceQueueBuffers(m_source, BUFFER_COUNT, m_buffers);
  alSourcePlay(m_source);
}

// One cycle of the refill thread, whose context is already bound.
void AudioOutputImpl::refillSource() {
  ALint processed = sourceInt(AL_BUFFERS_PROCESSED);
  if (processed < MIN_BUFFERS_TO_REFILL) return;
  if (processed > BUFFER_COUNT) processed = BUFFER_COUNT;
  ALuint ids[BUFFER_COUNT];
  alSourceUnqueueBuffers(m_source, processed, ids);
  for (int i = 0; i < processed; ++i) {
    mixBuffer();
    alBufferData(ids[i], m_format, m_mixData.data(), m_bufferBytes, m_config.samplesPerSecond);
  }
  alSourceQueueBuffers(m_source, processed, ids);
  // The source ran dry before this refill: start it again.
  if (sourceInt(AL_SOURCE_STATE) == AL_STOPPED) alSourcePlay(m_source);
}

void AudioOutputImpl::stopSource() {
  ALCcontext* context = m_device->context();
  host::OpenALThreadContext bound(context);
  alSourceStop(m_source);
  for (int poll = 0; poll < MAX_STOP_POLLS && sourceInt(AL_SOURCE_STATE) == AL_PLAYING; ++poll)
    lang::Thread::yield();
  alSourcei(m_source, AL_BUFFER, 0);
  alDeleteSources(1, &m_source);
  alDeleteBuffers(BUFFER_COUNT, m_buffers);
  alcMakeContextCurrent(nullptr);
  alcSuspendContext(context);
}

ALint AudioOutputImpl::sourceInt(ALenum parameter) const {
  ALint value = 0;
  alGetSourcei(m_source, parameter, &value);
  return value;
}

// Without a device the six buffers are mixed as if queued, and the refill thread then mixes as
// many more as a source would have finished by the clock, so plays advance and end on time.
void AudioOutputImpl::startDiscarding() {
  adoptMaxGainIfUnset();
  for (int i = 0; i < BUFFER_COUNT; ++i) mixBuffer();
  m_discardStart = Clock::now();
  m_buffersDiscarded = 0;
}

void AudioOutputImpl::discardElapsed() {
  const int64_t elapsedMicros =
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - m_discardStart).count();
  const int64_t bufferFrames = m_bufferBytes / frameBytes(m_config);
  const int64_t played = elapsedMicros * m_config.samplesPerSecond / (1000000 * bufferFrames);
  int64_t due = played - m_buffersDiscarded;
  // Held off longer than the queue lasts, a source runs dry: it is refilled and starts again.
  if (due >= BUFFER_COUNT) {
    m_discardStart = Clock::now();
    m_buffersDiscarded = -BUFFER_COUNT;
    due = BUFFER_COUNT;
  }
  for (; due > 0; --due, ++m_buffersDiscarded) mixBuffer();
}

}  // namespace audio
