#ifndef AUDIO_IPHONE_AUDIOOUTPUTIMPL_H
#define AUDIO_IPHONE_AUDIOOUTPUTIMPL_H

#include <audio/AudioConfiguration.h>
#include <audio/common/AudioMixer.h>
#include <audio/iPhone/OpenALDevice.h>
#include <lang/Array.h>
#include <lang/Mutex.h>
#include <lang/Object.h>
#include <lang/Ptr.h>
#include <lang/Thread.h>

#include <AL/al.h>

#include <atomic>
#include <chrono>
#include <cstdint>

namespace audio {

// The OpenAL back end of AudioOutput: one source playing six streaming buffers that the mixer
// fills, and a refill thread that mixes and requeues each buffer the source has finished.
// Without a usable device the mix still runs at playback pace and the sound is discarded.
//
// Lock order: m_mutex (start, stop, destruction), then the mixer's. The refill thread never takes
// m_mutex; stopping joins it while holding m_mutex.
class AudioOutputImpl : public lang::Object {
 public:
  enum { BUFFER_COUNT = 6 };
  // The refill thread's name, as the system's tools list the process's threads.
  static constexpr const char* REFILL_THREAD_NAME = "audio-refill";

  // Throws lang::Exception "Unsupported ... while creating AudioOutput" for a format the device
  // cannot play, before any device is opened.
  explicit AudioOutputImpl(const AudioConfiguration& config);
  ~AudioOutputImpl() override;

  AudioOutputImpl(const AudioOutputImpl&) = delete;
  AudioOutputImpl& operator=(const AudioOutputImpl&) = delete;

  // Always true; a started output is left as it is.
  bool startOutput();
  // Waits for the refill thread; the sound still queued is lost. Nothing when not started.
  void stopOutput();
  bool isStarted() const { return m_running.load(); }

  // -1 until set or until the first start, which adopts the source's maximum gain.
  float getMasterVolume() const { return m_masterGain; }
  // Unclamped; reaches a started source at once, otherwise the next start.
  void setMasterVolume(float volume);

  AudioMixer& mixer() { return m_mixer; }

  // Bytes of one streaming buffer: 25 ms of sound in whole frames, raised to a power of two.
  static int bufferBytes(const AudioConfiguration& config);
  // Outputs started in the process; the audio session is active while this is above 0.
  static int outputStartedCount() { return s_outputStartedCount.load(); }

 private:
  using Clock = std::chrono::steady_clock;

  AudioConfiguration m_config;
  AudioMixer m_mixer;
  lang::Ptr<lang::Thread> m_thread;
  lang::Mutex m_mutex;
  lang::Ptr<OpenALDevice> m_device;
  ALuint m_buffers[BUFFER_COUNT];
  ALuint m_source;
  ALenum m_format;
  float m_masterGain;
  float m_maxGain;
  int m_bufferBytes;
  lang::Array<char> m_mixData;
  // Cleared by the game thread, read by the refill thread at every cycle.
  std::atomic<bool> m_running;
  // Without a device: when the discarded playback started, and the buffers mixed since.
  Clock::time_point m_discardStart;
  int64_t m_buffersDiscarded;

  static std::atomic<int> s_outputStartedCount;

  bool hasContext() const { return m_device->context() != nullptr; }
  void threadFunc();
  void mixBuffer();
  void adoptMaxGainIfUnset();
  void stopRunning();
  void startSource();
  void refillSource();
  void stopSource();
  ALint sourceInt(ALenum parameter) const;
  void startDiscarding();
  void discardElapsed();
};

}  // namespace audio

#endif
