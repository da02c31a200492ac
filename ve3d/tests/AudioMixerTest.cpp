/*
 * Drives the mixer directly, without a device or a second thread, and compares its output sample
 * by sample. A test queues plays with playClip, then calls mix16 or mix8, which pull the next
 * stretch from the current plays and sum it with gain and saturation. Plays advance only through
 * these mixes, so the order of playClip, stop and mix calls decides what is heard and when a play
 * counts as ended. Ids, track limits and volumes are checked between the mixes.
 */
#include <audio/common/AudioMixer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "AudioTestSupport.h"

using audio::AudioClip;
using audio::AudioMixer;
using namespace audiotest;

namespace {

const audio::AudioConfiguration STEREO16{2, 16, 44100};
const audio::AudioConfiguration MONO16{1, 16, 44100};
const audio::AudioConfiguration MONO8{1, 8, 44100};

lang::Ptr<AudioClip> clip16(const std::vector<int16_t>& samples, int channels = 1) {
  const std::string bytes = pcm16(samples);
  return new AudioClip(nullptr, bytes.data(), int(bytes.size()), {channels, 16, 44100});
}

lang::Ptr<AudioClip> clip8(const std::string& bytes) {
  return new AudioClip(nullptr, bytes.data(), int(bytes.size()), MONO8);
}

class Mixer : public ::testing::Test {
 protected:
  AudioMixer mixer;

  // A mixer that has not been started refuses plays with -1, so the fixture starts its own before
  // each test.
  void SetUp() override { mixer.start(); }

  // The count is in samples over all channels, while the mixer takes its length in bytes, hence
  // the factor 2. Four samples of stereo output are two frames.
  std::vector<int16_t> mix16(int samples, const audio::AudioConfiguration& config = MONO16) {
    std::vector<int16_t> out(samples);
    mixer.mixUnlimited16(config, out.data(), samples * 2);
    return out;
  }

  // The result is widened to int so that a failed comparison prints numbers instead of characters.
  std::vector<int> mix8(int samples) {
    std::vector<unsigned char> out(samples);
    mixer.mixUnlimited8(MONO8, out.data(), samples);
    return std::vector<int>(out.begin(), out.end());
  }
};

TEST_F(Mixer, IdsCountAcceptedPlaysOnly) {
  lang::Ptr<AudioClip> clip = clip16({1});
  AudioMixer stopped;
  EXPECT_EQ(stopped.playClip(clip, 1.0f, false, 0), -1);
  stopped.start();
  EXPECT_EQ(stopped.playClip(clip, 1.0f, false, 0), 0);
  // A limit of 0 closes track 1 altogether. The refusal uses up no id: the next accepted play, on
  // track 2, gets 1.
  stopped.setClipCountLimit(1, 0);
  EXPECT_EQ(stopped.playClip(clip, 1.0f, false, 1), -1);
  EXPECT_EQ(stopped.playClip(clip, 1.0f, false, 2), 1);
  stopped.stop();
  EXPECT_EQ(stopped.playClip(clip, 1.0f, false, 2), -1);
  stopped.start();
  // Numbering goes on over stop and start, so an id handed out earlier is not given to a second
  // play.
  EXPECT_EQ(stopped.playClip(clip, 1.0f, false, 2), 2);
}

TEST_F(Mixer, TrackLimitCountsPlaysThatHaveNotEnded) {
  lang::Ptr<AudioClip> a = clip16({1}), b = clip16({1});
  mixer.setClipCountLimit(3, 2);
  EXPECT_EQ(mixer.playClip(a, 1.0f, true, 3), 0);
  // This mix takes the first play out of the queue, so the limit below has to count one play
  // already mixed and one still queued.
  mix16(4);
  EXPECT_EQ(mixer.playClip(b, 1.0f, true, 3), 1);  // queued
  EXPECT_EQ(mixer.playClip(b, 1.0f, true, 3), -1);
  EXPECT_EQ(mixer.playClip(b, 1.0f, true, 4), 2);  // other tracks are free
  EXPECT_EQ(mixer.getPlayingClipCount(3), 2);
  mixer.stopClip(a);  // takes effect before the next mix
  EXPECT_EQ(mixer.getPlayingClipCount(3), 1);
  EXPECT_EQ(mixer.playClip(a, 1.0f, true, 3), 3);

  // A limit of -1 lifts the restriction, so 50 further plays on the same track are accepted.
  mixer.setClipCountLimit(3, -1);
  for (int i = 0; i < 50; ++i) EXPECT_GE(mixer.playClip(a, 1.0f, true, 3), 0);
}

TEST_F(Mixer, TracksOutsideTheEightAreRefused) {
  lang::Ptr<AudioClip> clip = clip16({1});
  EXPECT_NO_THROW(mixer.setTrackVolume(0.5f, 7));
  for (int track : {8, -1}) {
    const std::string message = "Track " + std::to_string(track) + " out of bounds! Range [0-8]";
    const std::function<void()> calls[] = {
        [&] { mixer.getTrackVolume(track); },
        [&] { mixer.setTrackVolume(1.0f, track); },
        [&] { mixer.setClipCountLimit(track, 1); },
        [&] { mixer.getPlayingClipCount(track); },
        [&] { mixer.playClip(clip, 1.0f, false, track); },
    };
    for (const auto& call : calls) {
      try {
        call();
        ADD_FAILURE() << "accepted track " << track;
      } catch (const lang::Exception& e) {
        EXPECT_EQ(messageOf(e), message);
      }
    }
  }
  // The refused play consumed no id.
  EXPECT_EQ(mixer.playClip(clip, 1.0f, false, 0), 0);
}

TEST_F(Mixer, TrackVolumesStayWithinZeroAndOne) {
  const std::pair<float, float> cases[] = {
      {1.5f, 1.0f}, {-0.5f, 0.0f}, {0.25f, 0.25f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
  for (auto [given, stored] : cases) {
    mixer.setTrackVolume(given, 2);
    EXPECT_EQ(mixer.getTrackVolume(2), stored) << given;
  }
  EXPECT_EQ(mixer.getTrackVolume(0), 1.0f);
}

// Q12: a gain of 4096 is 1.0; each sample is scaled with an arithmetic shift.
TEST_F(Mixer, SixteenBitGainArithmetic) {
  // Worked cases: a volume of 0.5 is a gain of 2048, and -3 x 2048 >> 12 is -1.5 floored to -2. A
  // gain of 4095 turns -1 into -1 but 1 into 0. Track volume multiplies in, so 0.5 x 0.5 x 4000
  // gives 1000.
  struct Case {
    float volume;
    float trackVolume;
    int16_t sample;
    int16_t expected;
  } cases[] = {
      {1.0f, 1.0f, 1234, 1234},      {4095.0f / 4096, 1.0f, -1, -1},  // floor, not truncation toward zero
      {4095.0f / 4096, 1.0f, 1, 0},  {0.5f, 1.0f, -3, -2},
      {0.5f, 0.5f, 4000, 1000},      {2.0f, 1.0f, 1000, 2000},  // volumes above 1 amplify
      {2.0f, 1.0f, 20000, 32767},                               // and saturate
      {1e30f, 1.0f, 20000, 32767},                              // far out of range: held, no overflow
      {1e30f, 1.0f, -20000, -32768}, {INFINITY, 1.0f, 1, 16},   // held at 16x
      {-1e30f, 1.0f, 20000, 0},                                 // negative volumes are silent
      {NAN, 1.0f, 20000, 0},         {1.0f, 0.0f, 20000, 0},
  };
  for (const Case& c : cases) {
    AudioMixer fresh;
    fresh.start();
    fresh.setTrackVolume(c.trackVolume, 1);
    lang::Ptr<AudioClip> clip = clip16({c.sample});
    fresh.playClip(clip, c.volume, false, 1);
    // The buffer starts uninitialised and is one sample longer than the clip, so out[1] is 0 only
    // if the mixer also writes the part no play reaches.
    int16_t out[2];
    fresh.mixUnlimited16(MONO16, out, sizeof out);
    EXPECT_EQ(out[0], c.expected) << c.volume << " x " << c.trackVolume << " x " << c.sample;
    EXPECT_EQ(out[1], 0);
  }
}

TEST_F(Mixer, SumsSaturateAtBothEnds) {
  lang::Ptr<AudioClip> clip = clip16({32767, -32768, 20000, 100});
  mixer.playClip(clip, 1.0f, false, 0);
  mixer.playClip(clip, 1.0f, false, 5);
  // Two equal plays double each sample: 65534 and 40000 are held at 32767, -65536 at -32768, and
  // 100 becomes 200. The fifth sample lies past both clips.
  EXPECT_EQ(mix16(5), (std::vector<int16_t>{32767, -32768, 32767, 200, 0}));
}

TEST_F(Mixer, MonoClipFillsBothChannelsOfStereoOutput) {
  lang::Ptr<AudioClip> mono = clip16({10, 20, 30, 40, 50, 60});
  lang::Ptr<AudioClip> stereo = clip16({1, 2, 3, 4, 5, 6, 7, 8}, 2);
  mixer.playClip(mono, 1.0f, false, 0);
  mixer.playClip(stereo, 1.0f, false, 0);
  // Four output samples take two mono samples and four stereo ones.
  EXPECT_EQ(mix16(4, STEREO16), (std::vector<int16_t>{11, 12, 23, 24}));
  EXPECT_EQ(mix16(4, STEREO16), (std::vector<int16_t>{35, 36, 47, 48}));
  // The stereo clip ran out after eight samples, so the mono samples 50 and 60 are heard alone.
  EXPECT_EQ(mix16(4, STEREO16), (std::vector<int16_t>{50, 50, 60, 60}));
}

TEST_F(Mixer, EightBitMixIsCentredOn128AndSaturates) {
  EXPECT_EQ(mix8(3), (std::vector<int>{128, 128, 128}));
  // The length is passed because the string holds a zero byte. Measured from 128 the samples are
  // 127, -128, 16 and 0; doubled, the first two saturate to 255 and 0, and the third gives 128 +
  // 32.
  lang::Ptr<AudioClip> clip = clip8(std::string("\xff\x00\x90\x80", 4));
  mixer.playClip(clip, 1.0f, false, 0);
  mixer.playClip(clip, 1.0f, false, 1);
  EXPECT_EQ(mix8(5), (std::vector<int>{255, 0, 128 + 32, 128, 128}));

  lang::Ptr<AudioClip> quiet = clip8("\x7f");
  mixer.playClip(quiet, 0.5f, false, 0);
  EXPECT_EQ(mix8(1), (std::vector<int>{127}));  // -1 x 0.5 is floored to -1
}

TEST_F(Mixer, SilentPlayStillAdvancesAndEnds) {
  lang::Ptr<AudioClip> clip = clip16(std::vector<int16_t>(500, 1000));
  const int silent = mixer.playClip(clip, 0.0f, false, 0);
  mixer.setTrackVolume(0.0f, 1);
  const int mutedTrack = mixer.playClip(clip, 1.0f, false, 1);
  // The 500 samples fit in this mix, but the plays remain until a later fetch returns nothing. A
  // mixer that skipped fetching at zero gain would keep them for ever.
  EXPECT_EQ(mix16(2048), std::vector<int16_t>(2048, 0));
  EXPECT_TRUE(mixer.isClipPlaying(silent));
  mix16(2048);  // the fetch that finds the end
  EXPECT_FALSE(mixer.isClipPlaying(silent));
  EXPECT_FALSE(mixer.isClipPlaying(mutedTrack));
  EXPECT_FALSE(mixer.isClipPlaying(clip));
}

TEST_F(Mixer, StoppedPlaysAreSkippedAtOnce) {
  lang::Ptr<AudioClip> a = clip16({100, 100}), b = clip16({7, 7});
  const int first = mixer.playClip(a, 1.0f, true, 0);
  const int second = mixer.playClip(b, 1.0f, true, 0);
  mixer.stopClip(a);  // still queued: it never sounds
  EXPECT_FALSE(mixer.isClipPlaying(first));
  EXPECT_FALSE(mixer.isClipPlaying(a));
  EXPECT_TRUE(mixer.isClipPlaying(second));
  EXPECT_EQ(mix16(2), (std::vector<int16_t>{7, 7}));
  mixer.stopClips();
  EXPECT_FALSE(mixer.isClipPlaying(b));
  EXPECT_EQ(mix16(2), (std::vector<int16_t>{0, 0}));
}

TEST_F(Mixer, ClipVolumeChangesOnlyThatPlay) {
  lang::Ptr<AudioClip> clip = clip16({1000, 1000, 1000});
  const int id = mixer.playClip(clip, 1.0f, false, 0);
  mixer.playClip(clip, 1.0f, false, 0);
  mixer.setClipVolume(id, 0.5f);  // while queued
  // One play at half volume and one at full give 500 + 1000; after the next change it is 3000 +
  // 1000.
  EXPECT_EQ(mix16(1), (std::vector<int16_t>{1500}));
  mixer.setClipVolume(id, 3.0f);  // while playing; not clamped
  // No play has id 99, so this call must change nothing.
  mixer.setClipVolume(99, 0.0f);
  EXPECT_EQ(mix16(1), (std::vector<int16_t>{4000}));
}

TEST_F(Mixer, StopAndStartKeepPlaysWhereTheyWere) {
  lang::Ptr<AudioClip> clip = clip16({1, 2, 3, 4, 5});
  const int id = mixer.playClip(clip, 1.0f, true, 0);
  EXPECT_EQ(mix16(3), (std::vector<int16_t>{1, 2, 3}));
  mixer.stop();
  EXPECT_TRUE(mixer.isClipPlaying(id));
  mixer.start();
  // Three samples were taken before the stop, so the loop goes on with 4 and 5 and then wraps to 1
  // and 2.
  EXPECT_EQ(mix16(4), (std::vector<int16_t>{4, 5, 1, 2}));
}

}  // namespace
