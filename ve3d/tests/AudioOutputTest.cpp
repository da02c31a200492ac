/*
 * Tests audio output from format checks up to the samples a device renders. An output passes plays
 * and track settings to its mixer, and a refill thread mixes them into a queue of buffers once
 * startOutput has run. The first tests use the default device, a failing clip or no device at all;
 * the loopback tests release a chosen number of frames, wait until they are rendered and compare
 * the captured floats. Because the queue is filled with silence at the start, sound from a later
 * playClip appears only after those buffers have played.
 */
#include <audio/AudioClip.h>
#include <audio/AudioInput.h>
#include <audio/AudioOutput.h>
#include <audio/iPhone/AudioOutputImpl.h>

#include <host/AudioSession.h>
#include <io/IOException.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "AudioTestSupport.h"

using audio::AudioClip;
using audio::AudioConfiguration;
using audio::AudioOutput;
using audio::AudioOutputImpl;
using namespace audiotest;

namespace {

const AudioConfiguration STEREO16{2, 16, 44100};
const int BUFFER_FRAMES = 2048;  // 8192 bytes of 16-bit stereo
// Frames that are already queued when startOutput returns, and so the delay before a play made
// after it can be heard.
const int QUEUED_FRAMES = AudioOutputImpl::BUFFER_COUNT * BUFFER_FRAMES;

// The problem text is the middle of the expected message; the same cases run against output and
// input, which differ only in the class name at its end.
struct BadFormat {
  AudioConfiguration config;
  const char* problem;
};

TEST(AudioDevices, RefuseFormatsTheyCannotPlay) {
  const BadFormat cases[] = {
      {{3, 16, 44100}, "count of channels"}, {{0, 16, 44100}, "count of channels"},
      {{3, 24, 44000}, "count of channels"},  // the first failed check is reported
      {{2, 24, 44100}, "bits per sample"},   {{1, 16, 44000}, "samples per second"},
      {{1, 8, 0}, "samples per second"},
  };
  for (const BadFormat& c : cases) {
    try {
      AudioOutput output(c.config);
      ADD_FAILURE() << "output accepted " << c.problem;
    } catch (const lang::Exception& e) {
      EXPECT_EQ(messageOf(e), std::string("Unsupported ") + c.problem + " while creating AudioOutput");
    }
    try {
      audio::AudioInput input(c.config);
      ADD_FAILURE() << "input accepted " << c.problem;
    } catch (const lang::Exception& e) {
      EXPECT_EQ(messageOf(e), std::string("Unsupported ") + c.problem + " while creating AudioInput");
    }
  }
}

TEST(AudioDevices, AcceptEveryFormatTheyCanPlay) {
  for (int channels : {1, 2}) {
    for (int bits : {8, 16}) {
      for (int rate : {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 64000, 88200, 96000}) {
        // The check is called directly, so the 48 combinations are tried without opening a device
        // for each.
        EXPECT_NO_THROW(audio::checkDeviceConfiguration({channels, bits, rate}, "AudioOutput"))
            << channels << " " << bits << " " << rate;
      }
    }
  }
  audio::AudioInput input(STEREO16);
  input.stopInput();  // before any start: nothing happens
  EXPECT_TRUE(input.startInput());
  // Starting an input that already runs reports success again, and one stop is enough afterwards.
  EXPECT_TRUE(input.startInput());
  input.stopInput();
  AudioOutput output({1, 8, 8000});
}

TEST(AudioOutputImpl, BuffersHoldAQuarterOfATenthOfASecondRaisedToAPowerOfTwo) {
  // At 44100 Hz, 16-bit stereo needs 176400 bytes a second; a fortieth is 4410, raised to 8192.
  // Mono 8-bit at 8000 Hz needs 200, raised to 256.
  const std::pair<AudioConfiguration, int> cases[] = {
      {{2, 16, 44100}, 8192}, {{1, 16, 22050}, 2048}, {{2, 16, 22050}, 4096},
      {{1, 8, 8000}, 256},    {{2, 8, 96000}, 8192},  {{1, 8, 11025}, 512},
  };
  for (const auto& [config, bytes] : cases)
    EXPECT_EQ(AudioOutputImpl::bufferBytes(config), bytes)
        << config.channels << " " << config.samplesPerSecond;
}

lang::Ptr<AudioClip> stereoClip(const std::vector<int16_t>& samples) {
  const std::string bytes = pcm16(samples);
  return new AudioClip(nullptr, bytes.data(), int(bytes.size()), STEREO16);
}

// Outputs on the default device (the null driver under test).
TEST(AudioOutput, StartsAndStopsOnceEach) {
  AudioOutput output(STEREO16);
  lang::Ptr<AudioClip> clip = stereoClip(std::vector<int16_t>(4000, 100));
  EXPECT_FALSE(output.isStarted());
  // Plays are refused until the output runs. This refusal takes no id, so the first accepted play
  // below still gets 0.
  EXPECT_EQ(output.playClip(clip, 1.0f, true, 0), -1);
  EXPECT_TRUE(output.startOutput());
  EXPECT_TRUE(output.startOutput());
  EXPECT_TRUE(output.isStarted());
  const int id = output.playClip(clip, 1.0f, true, 0);
  EXPECT_EQ(id, 0);
  output.stopOutput();
  output.stopOutput();
  EXPECT_FALSE(output.isStarted());
  EXPECT_EQ(output.playClip(clip, 1.0f, true, 0), -1);
  // Stopping the output suspends plays rather than ending them: the looping play keeps its id and
  // is still there after the next start.
  EXPECT_TRUE(output.isClipPlaying(id));
  EXPECT_TRUE(output.startOutput());
  EXPECT_TRUE(output.isClipPlaying(id));
  EXPECT_TRUE(output.isClipPlaying(clip));
  EXPECT_EQ(output.playClip(clip, 1.0f, true, 0), 1);
  output.stopClips();
  EXPECT_FALSE(output.isClipPlaying(clip));
}

TEST(AudioOutput, MasterVolumeIsTheSourcesMaximumUnlessSet) {
  AudioOutput fresh(STEREO16);
  // With no volume set and no source to ask yet, the answer is -1; starting creates the source,
  // whose maximum is then reported.
  EXPECT_EQ(fresh.getMasterVolume(), -1.0f);
  fresh.startOutput();
  EXPECT_EQ(fresh.getMasterVolume(), 1.0f);
  fresh.setMasterVolume(0.25f);  // reaches the running source
  EXPECT_EQ(fresh.getMasterVolume(), 0.25f);

  AudioOutput set(STEREO16);
  set.setMasterVolume(0.5f);
  // The volume set beforehand has to be kept and applied at the start, instead of being replaced
  // by the source's maximum.
  set.startOutput();
  EXPECT_EQ(set.getMasterVolume(), 0.5f);
}

TEST(AudioOutput, ForwardsTrackSettingsToItsMixer) {
  AudioOutput output(STEREO16);
  output.setTrackVolume(1.5f, 7);
  EXPECT_EQ(output.getTrackVolume(7), 1.0f);
  output.setClipCountLimit(2, 0);
  output.startOutput();
  lang::Ptr<AudioClip> clip = stereoClip({1, 1});
  EXPECT_EQ(output.playClip(clip, 1.0f, false, 2), -1);
  EXPECT_THROW(output.setTrackVolume(0.5f, 8), lang::Exception);
}

// The count of started outputs is shared by all outputs: it goes from 2 to 1 to 0, and the session
// is switched off only at 0. Closing it with the first stop would silence the output that still
// runs.
TEST(AudioOutput, SessionStaysActiveUntilTheLastOutputStops) {
  AudioOutput first(STEREO16), second({1, 16, 22050});
  first.startOutput();
  second.startOutput();
  EXPECT_EQ(AudioOutputImpl::outputStartedCount(), 2);
  EXPECT_TRUE(host::AudioSession::isActive());
  EXPECT_EQ(host::AudioSession::category(), host::AudioSession::CATEGORY_AMBIENT_SOUND);
  first.stopOutput();
  EXPECT_TRUE(host::AudioSession::isActive());
  second.stopOutput();
  EXPECT_FALSE(host::AudioSession::isActive());
  EXPECT_EQ(AudioOutputImpl::outputStartedCount(), 0);
}

// A read failure on the refill thread ends that thread quietly; stopping still works.
class FailingClip : public AudioClip {
 public:
  FailingClip() : AudioClip(nullptr, nullptr, 0, STEREO16) {}
  int getData(void*, int, audio::AudioClipCursor*) override {
    m_read = true;
    lang::throwError(io::IOException(lang::Format("Failed to read 8192 bytes from broken.wav")));
  }
  // Written by the refill thread and polled by the test thread, so it has to be atomic.
  std::atomic<bool> m_read{false};
};

TEST(AudioOutput, MixFailureEndsOnlyTheRefillThread) {
  AudioOutput output(STEREO16);
  output.startOutput();
  lang::Ptr<FailingClip> clip = new FailingClip;
  output.playClip(clip, 1.0f, false, 0);
  // Waiting for the read makes sure the exception is raised on the refill thread before stopOutput
  // has to deal with that thread.
  ASSERT_TRUE(eventually([&] { return clip->m_read.load(); }));
  output.stopOutput();
  EXPECT_FALSE(output.isStarted());
}

// Without a usable device the output still mixes, at playback pace, and discards the sound.
TEST(AudioOutput, WithoutADevicePlaysStillRunTheirCourse) {
  // The replacement is in place before the output is created, so the output gets a device object
  // with neither device nor context behind it.
  ScopedDeviceFactory noDevice(
      [] { return lang::Ptr<audio::OpenALDevice>(new audio::OpenALDevice(nullptr, nullptr)); });
  AudioOutput output(STEREO16);
  output.startOutput();
  EXPECT_EQ(output.getMasterVolume(), 1.0f);
  output.setMasterVolume(0.5f);
  // 2205 frames of two samples each at 44100 Hz last 50 ms.
  lang::Ptr<AudioClip> shortClip = stereoClip(std::vector<int16_t>(2 * 2205, 100));  // 50 ms
  lang::Ptr<AudioClip> loop = stereoClip({1, 2, 3, 4});
  const int once = output.playClip(shortClip, 1.0f, false, 0);
  const int looping = output.playClip(loop, 1.0f, true, 1);
  // The play can end only if something keeps fetching from it, so this shows that mixing goes on
  // without a device.
  EXPECT_TRUE(eventually([&] { return !output.isClipPlaying(once); }));
  EXPECT_TRUE(output.isClipPlaying(looping));
  output.stopOutput();
  output.startOutput();
  EXPECT_TRUE(output.isClipPlaying(looping));
}

// End to end on a loopback device -------------------------------------------------------------

class LoopbackOutput : public ::testing::Test {
 protected:
  // Empty until the factory below runs, which happens on behalf of the output; tests therefore use
  // it only after startOutput. It is declared before the factory, so it outlives the lambda that
  // writes to it.
  lang::Ptr<LoopbackDevice> device;
  ScopedDeviceFactory factory{[this] {
    device = new LoopbackDevice;
    return lang::Ptr<audio::OpenALDevice>(device.get());
  }};

  // A stereo ramp that shows any lost, repeated or swapped sample.
  static std::vector<int16_t> pattern(int frames) {
    std::vector<int16_t> samples;
    for (int i = 0; i < frames; ++i) {
      // The left channel climbs by 97 a frame within -30000 to 29999 and the right falls by 31
      // within -19992 to 7, so swapped channels or a shifted frame change the values.
      samples.push_back(int16_t((i * 97) % 60000 - 30000));
      samples.push_back(int16_t(-(i * 31) % 20000 + 7));
    }
    return samples;
  }

  static std::string writeWav(const std::vector<int16_t>& samples) {
    const std::string path = audiotest::workFile("pattern.wav");
    // The extra LIST chunk makes the reader skip a chunk on its way to the samples.
    std::ofstream(path, std::ios::binary) << riffWave(
        chunk("fmt ", fmtBody(1, 2, 44100, 16)) + chunk("LIST", "INFOtest") + chunk("data", pcm16(samples)));
    return path;
  }

  // Expects capture[at..] to hold samples scaled by gain, then silence up to the end of the capture.
  static void expectSound(const std::vector<float>& capture, size_t at, const std::vector<int16_t>& samples,
                          float gain, size_t silentUntil) {
    // Positions count samples, two for each frame, which is why callers double their frame
    // numbers. The size is checked first because the loops below index the capture without further
    // tests. Exact comparison works since a 16-bit value divided by 32768 and scaled by 1.0 or 0.5
    // has an exact float.
    ASSERT_GE(capture.size(), silentUntil);
    for (size_t i = 0; i < at; ++i) ASSERT_EQ(capture[i], 0.0f) << "sample " << i;
    for (size_t i = 0; i < samples.size(); ++i)
      ASSERT_EQ(capture[at + i], samples[i] / 32768.0f * gain) << "sample " << i;
    for (size_t i = at + samples.size(); i < silentUntil; ++i) ASSERT_EQ(capture[i], 0.0f) << "sample " << i;
  }
};

TEST_F(LoopbackOutput, WavFilePlaysSampleExactAfterTheQueuedSilence) {
  AudioOutput output(STEREO16);
  const std::vector<int16_t> samples = pattern(5000);
  lang::Ptr<AudioClip> clip = new AudioClip(&output, writeWav(samples).c_str());
  output.startOutput();
  const int id = output.playClip(clip, 1.0f, false, 0);
  // The 5000 frames fill two refills and 904 frames of a third. One more buffer is allowed so that
  // the silence after the end is captured too.
  device->allowFrames(QUEUED_FRAMES + 5000 + BUFFER_FRAMES);
  ASSERT_TRUE(device->awaitRendered());
  // The six buffers mixed at the start were silent; the play begins with the first refill.
  expectSound(device->capture(), 2 * QUEUED_FRAMES, samples, 1.0f,
              2 * (QUEUED_FRAMES + 5000 + BUFFER_FRAMES));
  EXPECT_FALSE(output.isClipPlaying(id));
}

TEST_F(LoopbackOutput, MasterVolumeSetBeforeStartScalesTheSound) {
  AudioOutput output(STEREO16);
  output.setMasterVolume(0.5f);
  const std::vector<int16_t> samples = pattern(3000);
  lang::Ptr<AudioClip> clip = stereoClip(samples);
  output.startOutput();
  output.playClip(clip, 1.0f, false, 4);
  // The 3000 frames reach into the second buffer after the queue, which leaves 1096 frames of
  // silence to check.
  device->allowFrames(QUEUED_FRAMES + BUFFER_FRAMES * 2);
  ASSERT_TRUE(device->awaitRendered());
  expectSound(device->capture(), 2 * QUEUED_FRAMES, samples, 0.5f, 2 * (QUEUED_FRAMES + BUFFER_FRAMES * 2));
}

TEST_F(LoopbackOutput, SourceThatRanDryStartsAgainAtTheNextRefill) {
  AudioOutput output(STEREO16);
  const std::vector<int16_t> samples = pattern(BUFFER_FRAMES * 3);
  lang::Ptr<AudioClip> clip = stereoClip(samples);
  output.startOutput();
  output.playClip(clip, 1.0f, false, 0);
  // One cycle renders more than the whole queue: the source stops with nothing left to play.
  const int dry = QUEUED_FRAMES + 2 * BUFFER_FRAMES;
  // Rendering all these frames in a single cycle gives the refill thread no chance to add buffers
  // in between, so the queue of 12288 frames runs out 4096 frames early.
  device->allowFrames(dry, dry);
  ASSERT_TRUE(device->awaitRendered());
  // Three buffers carry the clip and the fourth the silence behind it.
  device->allowFrames(4 * BUFFER_FRAMES);
  ASSERT_TRUE(device->awaitRendered());
  // The refill after the gap mixed the play from its beginning and restarted the source.
  expectSound(device->capture(), 2 * dry, samples, 1.0f, 2 * (dry + 4 * BUFFER_FRAMES));
}

TEST_F(LoopbackOutput, RestartContinuesLoopingPlays) {
  AudioOutput output(STEREO16);
  lang::Ptr<AudioClip> clip = stereoClip(pattern(1000));
  output.startOutput();
  const int id = output.playClip(clip, 1.0f, true, 0);
  device->allowFrames(QUEUED_FRAMES + 2 * BUFFER_FRAMES);
  ASSERT_TRUE(device->awaitRendered());
  output.stopOutput();
  EXPECT_TRUE(output.isClipPlaying(id));
  output.startOutput();
  EXPECT_TRUE(output.isClipPlaying(id));
  device->allowFrames(BUFFER_FRAMES);
  ASSERT_TRUE(device->awaitRendered());
  // The new start's first buffer continues the loop: no silence after the restart.
  const std::vector<float> capture = device->capture();
  const size_t restart = 2 * size_t(QUEUED_FRAMES + 2 * BUFFER_FRAMES);
  // The capture runs on over the stop and the restart, so the second run begins right where the
  // first one ended.
  ASSERT_EQ(capture.size(), restart + 2 * BUFFER_FRAMES);
  int silent = 0;
  // A silent first buffer would add 4096 zeros here, while pattern(1000) contains none. Counting
  // zeros avoids having to know how far the loop had been mixed before the stop.
  for (size_t i = restart; i < capture.size(); ++i) silent += capture[i] == 0.0f;
  EXPECT_LT(silent, 10);
}

// The game thread's calls meet the refill thread's mixes only through the mixer's lock and atomics;
// clips dropped by the game may die on the refill thread. Run under ThreadSanitizer to check.
TEST_F(LoopbackOutput, GameCallsWhileMixing) {
  AudioOutput output(STEREO16);
  output.startOutput();
  output.setClipCountLimit(3, 4);
  device->allowFrames(40 * BUFFER_FRAMES);
  for (int round = 0; round < 200; ++round) {
    lang::Ptr<AudioClip> clip = stereoClip(pattern(300 + round));
    // Track 3 takes at most four plays, so id can be -1 here; setClipVolume must then do nothing.
    const int id = output.playClip(clip, 0.5f, round % 3 == 0, round % 4);
    output.setClipVolume(id, 2.0f);
    // Volumes run from 0 to 1 in quarters and tracks from 0 to 7, so these calls stay within range
    // while mixes are under way.
    output.setTrackVolume(float(round % 5) / 4, round % 8);
    output.isClipPlaying(clip.get());
    if (round % 7 == 0) output.stopClip(clip);
  }
  ASSERT_TRUE(device->awaitRendered());
  output.stopClips();
  device->allowFrames(3 * BUFFER_FRAMES);
  ASSERT_TRUE(device->awaitRendered());
  // Refused plays use up no id, so the ids of 200 rounds lie below 200, and numbers that were
  // never given out must read as not playing.
  for (int id = 0; id < 200; ++id) EXPECT_FALSE(output.isClipPlaying(id));
}

}  // namespace
