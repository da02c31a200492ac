/*
 * Mixes the playing clips in software into one block of 16-bit or 8-bit samples. playClip puts new
 * instances in a queue; each mix first moves the queue into the playing list and drops ended
 * instances, then fetches every clip's bytes, scales them by a fixed-point gain, sums them in int
 * accumulators and clamps the result. Stopping a clip only marks its instances, which leave at the
 * next mix. The mixing loops walk the playing list without the mutex, so only the flush that opens
 * a mix may add to it or remove from it.
 */
#include <audio/common/AudioMixer.h>

#include <lang/Exception.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace audio {

namespace {

const int Q12 = 12;  // 16-bit mix: 4096 is a gain of 1
const int Q8 = 8;    // 8-bit mix: 256 is a gain of 1
// Louder volumes are held here, so a sample times its gain always fits in 32 bits.
const float MAX_AMPLIFICATION = 16.0f;

// Puts the sample together from its low and high byte, so the host's byte order does not matter;
// the cast restores the sign (FF FF gives 65535, then -1).
int readSample16(const char* bytes, int k) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes) + 2 * k;
  return static_cast<int16_t>(b[0] | (b[1] << 8));
}

// Arithmetic shift: the floor of the scaled sample, so -1 at any gain below 1 stays -1.
int scale(int sample, int gain, int fractionBits) {
  // At half volume in the 16-bit mix, 1000 * 2048 >> 12 gives 500. The extreme, -32768 times
  // 65536, is exactly the lowest int, so MAX_AMPLIFICATION has no room to grow.
  return (sample * gain) >> fractionBits;
}

void addSamples16(const char* bytes, int count, int gain, int* acc) {
  for (int k = 0; k < count; ++k) acc[k] += scale(readSample16(bytes, k), gain, Q12);
}

// Each mono sample goes to the left and the right channel of one output frame.
void addSamples16Widened(const char* bytes, int count, int gain, int* acc) {
  for (int k = 0; k < count; ++k) {
    const int t = scale(readSample16(bytes, k), gain, Q12);
    acc[2 * k] += t;
    acc[2 * k + 1] += t;
  }
}

void addSamples8(const char* bytes, int count, int gain, int* acc) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes);
  // 8-bit samples are unsigned with silence at 128; they are centred on 0 for summing, and
  // mixUnlimited8 adds the 128 back.
  for (int k = 0; k < count; ++k) acc[k] += scale(b[k] - 128, gain, Q8);
}

}  // namespace

AudioMixer::AudioMixer() : m_nextClipId(0), m_started(false) {
  for (int track = 0; track < TRACK_COUNT; ++track) {
    m_trackVolume[track].store(1.0f);
    m_clipCountLimit[track] = -1;
  }
}

AudioMixer::~AudioMixer() {
  std::lock_guard<lang::Mutex> lock(m_mutex);
  m_started = false;
}

int AudioMixer::playClip(AudioClip* clip, float volume, bool loop, int track) {
  if (!m_started) return -1;
  // This also throws for a track out of range, before the track is used as an index below.
  const int count = getPlayingClipCount(track);
  // As unsigned, the default limit of -1 becomes the largest value and so means no limit; 0
  // refuses every clip, and 3 refuses a fourth.
  if (static_cast<unsigned>(count) >= static_cast<unsigned>(m_clipCountLimit[track])) return -1;
  const AudioClipInstance instance(clip, volume, m_nextClipId++, track, loop);
  std::lock_guard<lang::Mutex> lock(m_mutex);
  m_queuedClips.add(instance);
  return instance.id();
}

void AudioMixer::stopClip(AudioClip* clip) {
  // The visitor answers false even after a match, because the same clip may be playing in several
  // instances.
  visitInstances([clip](AudioClipInstance& instance) {
    if (instance.clip() == clip) instance.setEnded();
    return false;
  });
}

void AudioMixer::stopClips() {
  visitInstances([](AudioClipInstance& instance) {
    instance.setEnded();
    return false;
  });
}

void AudioMixer::setClipVolume(int id, float volume) {
  visitInstances([id, volume](AudioClipInstance& instance) {
    if (instance.id() == id) instance.setVolume(volume);
    return false;
  });
}

bool AudioMixer::isClipPlaying(int id) {
  return visitInstances(
      [id](const AudioClipInstance& instance) { return instance.id() == id && !instance.isEnded(); });
}

bool AudioMixer::isClipPlaying(AudioClip* clip) {
  return visitInstances(
      [clip](const AudioClipInstance& instance) { return instance.clip() == clip && !instance.isEnded(); });
}

int AudioMixer::getPlayingClipCount(int track) {
  checkTrack(track);
  int count = 0;
  // Queued instances count too, so clips started between two mixes already use up the track's
  // limit.
  visitInstances([track, &count](const AudioClipInstance& instance) {
    if (instance.track() == track && !instance.isEnded()) ++count;
    return false;
  });
  return count;
}

float AudioMixer::getTrackVolume(int track) const {
  checkTrack(track);
  return m_trackVolume[track].load(std::memory_order_relaxed);
}

void AudioMixer::setTrackVolume(float volume, int track) {
  checkTrack(track);
  // Written so that NaN, which compares false, also lands on 0.
  const float clamped = volume > 1.0f ? 1.0f : (volume > 0.0f ? volume : 0.0f);
  m_trackVolume[track].store(clamped, std::memory_order_relaxed);
}

void AudioMixer::setClipCountLimit(int track, int limit) {
  checkTrack(track);
  // Consulted only when a clip is started: lowering the limit does not end clips already playing.
  m_clipCountLimit[track] = limit;
}

void AudioMixer::start() {
  m_started = true;
}

void AudioMixer::stop() {
  // Makes playClip refuse new clips; instances already playing or queued are not ended by this.
  m_started = false;
}

void AudioMixer::flushQueueAndRemoveEndedClips() {
  std::lock_guard<lang::Mutex> lock(m_mutex);
  // The queue is taken over before the sweep below, so a clip stopped while still queued is
  // dropped without being mixed.
  for (const AudioClipInstance& instance : m_queuedClips) m_playingClips.add(instance);
  // Runs backwards so that a removal does not shift the entries still to be visited.
  for (int i = m_playingClips.size() - 1; i >= 0; --i) {
    if (m_playingClips[i].isEnded()) m_playingClips.remove(i);
  }
  m_queuedClips.resize(0);
}

void AudioMixer::mixUnlimited16(const AudioConfiguration& config, void* out, int bytes) {
  const int samples = bytes / 2;
  prepareMix(bytes, samples);
  for (AudioClipInstance& instance : m_playingClips) {
    if (instance.isEnded()) continue;
    const int gain = fixedGain(instance, Q12);
    // A mono clip in a stereo mix needs half the bytes: for a 4096-byte block it fetches 2048,
    // which are 1024 samples, each written to two of the 2048 accumulators.
    const bool widen = config.channels == 2 && instance.clip()->channels() == 1;
    const int got = instance.fetchData(m_fetchBuffer.data(), widen ? bytes / 2 : bytes);
    // Tested only after the fetch, so a muted clip keeps advancing and still reaches its end.
    if (gain <= 0) continue;
    if (widen) {
      addSamples16Widened(m_fetchBuffer.data(), got / 2, gain, m_mixBuffer.data());
    } else {
      addSamples16(m_fetchBuffer.data(), got / 2, gain, m_mixBuffer.data());
    }
  }
  int16_t* target = static_cast<int16_t*>(out);
  // Clamping waits until all clips are summed: 30000 + 10000 - 15000 comes out as 25000, where
  // clamping at each step would give 17767.
  for (int i = 0; i < samples; ++i)
    target[i] = static_cast<int16_t>(std::clamp(m_mixBuffer[i], -32768, 32767));
}

void AudioMixer::mixUnlimited8(const AudioConfiguration&, void* out, int bytes) {
  prepareMix(bytes, bytes);
  for (AudioClipInstance& instance : m_playingClips) {
    if (instance.isEnded()) continue;
    const int gain = fixedGain(instance, Q8);
    const int got = instance.fetchData(m_fetchBuffer.data(), bytes);
    if (gain > 0) addSamples8(m_fetchBuffer.data(), got, gain, m_mixBuffer.data());
  }
  unsigned char* target = static_cast<unsigned char*>(out);
  // Moves the sum back to unsigned: 0 becomes 128, which is silence, and 200 becomes 328 and is
  // held at 255.
  for (int i = 0; i < bytes; ++i)
    target[i] = static_cast<unsigned char>(std::clamp(m_mixBuffer[i] + 128, 0, 255));
}

void AudioMixer::checkTrack(int track) {
  if (track < 0 || track >= TRACK_COUNT)
    lang::throwError(
        lang::Exception(lang::Format("Track {0} out of bounds! Range [0-{1}]", track, TRACK_COUNT)));
}

// Visits playing, then queued instances under the mutex until a visitor answers true, and tells
// whether one did. The queue is included so that a clip can be found or stopped before any mix has
// taken it over.
template <class Visitor>
bool AudioMixer::visitInstances(Visitor visit) {
  std::lock_guard<lang::Mutex> lock(m_mutex);
  for (AudioClipInstance& instance : m_playingClips) {
    if (visit(instance)) return true;
  }
  for (AudioClipInstance& instance : m_queuedClips) {
    if (visit(instance)) return true;
  }
  return false;
}

void AudioMixer::prepareMix(int bytes, int samples) {
  m_fetchBuffer.resize(bytes);
  // This buffer only grows and may be longer than the block, hence only its first samples are
  // cleared.
  if (m_mixBuffer.size() < samples) m_mixBuffer.resize(samples);
  std::fill(m_mixBuffer.begin(), m_mixBuffer.begin() + samples, 0);
  flushQueueAndRemoveEndedClips();
}

// NaN and negative volumes are silent; volumes beyond MAX_AMPLIFICATION are held there.
int AudioMixer::fixedGain(const AudioClipInstance& instance, int fractionBits) const {
  const float one = static_cast<float>(1 << fractionBits);
  // Clip volume 0.5 on a track at 0.5 gives 1024 in the 16-bit mix, a quarter of 4096. Gains below
  // one step truncate to 0 and count as silent.
  const float gain =
      (instance.volume() * one) * m_trackVolume[instance.track()].load(std::memory_order_relaxed);
  if (!(gain > 0.0f)) return 0;
  // The limit is applied while still in float, since converting a value too large for int would be
  // undefined.
  return static_cast<int>(std::min(gain, one * MAX_AMPLIFICATION));
}

}  // namespace audio
