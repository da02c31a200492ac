/*
 * Checks how a clip hands its PCM bytes to plays that keep their own cursors, for clips made from
 * memory and from files. Clips hold a byte ramp or known samples, a play pulls bytes through
 * fetchData, and the result is compared as a string, so a wrong length fails just as wrong content
 * does. The file-backed tests first write a small file into the work folder or open the MP3 test
 * file, then check what the clip reports or how it is refused.
 */
#include <audio/AudioClip.h>
#include <audio/common/AudioClipInstance.h>

#include <io/IOException.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "AudioTestSupport.h"

using audio::AudioClip;
using audio::AudioClipInstance;
using namespace audiotest;

namespace {

const audio::AudioConfiguration MONO8{1, 8, 8000};

// Bytes 0, 1, 2, ... 255, 0, 1, ... so every position shows in the data.
lang::Ptr<AudioClip> countingClip(int size) {
  std::string bytes(size, '\0');
  for (int i = 0; i < size; ++i) bytes[i] = char(i);
  return new AudioClip(nullptr, bytes.data(), size, MONO8);
}

// The buffer shrinks to the count fetchData returns, so a short fetch gives a short string and a
// fetch that delivers nothing gives an empty one.
std::string fetch(AudioClipInstance& play, int bytes) {
  std::string buffer(bytes, '\0');
  buffer.resize(play.fetchData(&buffer[0], bytes));
  return buffer;
}

// Continues the ramp of countingClip from a given offset. Bytes wrap at 256, so counting(300, 100)
// begins with byte 44.
std::string counting(int from, int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += char(from + i);
  return bytes;
}

TEST(AudioClipInstance, OnePlayEndsOnTheFetchAfterItsTail) {
  lang::Ptr<AudioClip> clip = countingClip(1000);
  AudioClipInstance play(clip, 1.0f, 0, 0, false);
  EXPECT_EQ(fetch(play, 4096), counting(0, 1000));
  // A short fetch leaves the play open; the fetch that delivers nothing marks it ended.
  EXPECT_FALSE(play.isEnded());
  EXPECT_EQ(fetch(play, 4096), "");
  EXPECT_TRUE(play.isEnded());
}

TEST(AudioClipInstance, LoopingPlayFillsEveryRequestAcrossTheEnd) {
  lang::Ptr<AudioClip> clip = countingClip(1000);
  AudioClipInstance play(clip, 1.0f, 0, 0, true);
  const std::string whole = counting(0, 1000);
  // Four passes give 4000 bytes and 96 more fill the request, which leaves the cursor at 96; the
  // next 904 bytes bring it to 1000.
  EXPECT_EQ(fetch(play, 4096), whole + whole + whole + whole + counting(0, 96));
  EXPECT_EQ(fetch(play, 904), counting(96, 904));
  // The cursor stands exactly at the end: the next fetch starts again from the beginning.
  EXPECT_EQ(fetch(play, 10), counting(0, 10));
  EXPECT_FALSE(play.isEnded());
}

TEST(AudioClipInstance, ClipsWithoutDataEndAtOnceLoopingOrNot) {
  lang::Ptr<AudioClip> empty = new AudioClip(nullptr, nullptr, 0, MONO8);
  EXPECT_EQ(empty->dataSize(), 0);
  for (bool loop : {false, true}) {
    // A looping play of an empty clip has nothing to wrap round to, so it must end too instead of
    // trying to fill the request.
    AudioClipInstance play(empty, 1.0f, 0, 0, loop);
    EXPECT_EQ(fetch(play, 4096), "") << "loop " << loop;
    EXPECT_TRUE(play.isEnded()) << "loop " << loop;
  }
}

TEST(AudioClipInstance, PlaysOfOneClipKeepTheirOwnPositions) {
  lang::Ptr<AudioClip> clip = countingClip(1000);
  AudioClipInstance first(clip, 1.0f, 0, 0, false);
  AudioClipInstance second(clip, 1.0f, 1, 0, false);
  EXPECT_EQ(fetch(first, 300), counting(0, 300));
  EXPECT_EQ(fetch(second, 100), counting(0, 100));
  EXPECT_EQ(fetch(first, 100), counting(300, 100));
  // Copies of a record share its position, as the mixer's lists rely on.
  AudioClipInstance copy = second;
  EXPECT_EQ(fetch(copy, 50), counting(100, 50));
  EXPECT_EQ(fetch(second, 50), counting(150, 50));
}

TEST(AudioClip, InMemoryClipKeepsItsOwnCopy) {
  std::string bytes = pcm16({1, -2, 3, -4});
  lang::Ptr<AudioClip> clip = new AudioClip(nullptr, bytes.data(), int(bytes.size()), {2, 16, 22050});
  // If the clip had kept a pointer to the source, the fetch below would return these 'x' bytes.
  bytes.assign(bytes.size(), 'x');
  EXPECT_EQ(clip->channels(), 2);
  EXPECT_EQ(clip->bitsPerSample(), 16);
  EXPECT_EQ(clip->sampleRate(), 22050);
  // Two channels of two bytes make a 4-byte block, and 22050 blocks a second make 88200 bytes.
  EXPECT_EQ(clip->blockAlign(), 4);
  EXPECT_EQ(clip->byteRate(), 88200);
  EXPECT_EQ(clip->audioFormat(), 1);
  EXPECT_EQ(clip->dataSize(), 8);
  AudioClipInstance play(clip, 1.0f, 0, 0, false);
  EXPECT_EQ(fetch(play, 100), pcm16({1, -2, 3, -4}));
}

class FileClips : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = audiotest::workFile(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
};

TEST_F(FileClips, KindComesFromTheName) {
  const std::string data = pcm16({100, 200, 300, 400});
  const std::string wav =
      write("clip.wav", riffWave(chunk("fmt ", fmtBody(1, 1, 11025, 16)) + chunk("data", data)));
  lang::Ptr<AudioClip> clip = new AudioClip(nullptr, wav.c_str());
  EXPECT_EQ(clip->channels(), 1);
  EXPECT_EQ(clip->sampleRate(), 11025);
  EXPECT_EQ(clip->dataSize(), 8);
  AudioClipInstance play(clip, 1.0f, 0, 0, true);
  // The data is 8 bytes long, so a 12-byte request wraps once and takes the first 4 bytes again.
  EXPECT_EQ(fetch(play, 12), data + data.substr(0, 4));

  lang::Ptr<AudioClip> mp3 = new AudioClip(nullptr, VE_TEST_DATA_DIR "/tone.mp3");
  EXPECT_EQ(mp3->dataSize(), -1);
  EXPECT_EQ(mp3->channels(), 2);
}

TEST_F(FileClips, UnreadableFilesAreRefused) {
  const std::string png = write("picture.png", "not a sound");
  try {
    AudioClip clip(nullptr, png.c_str());
    FAIL() << "opened";
  } catch (const io::IOException& e) {
    EXPECT_EQ(messageOf(e), "Unsupported audio file format while reading " + png);
  }
  EXPECT_THROW(AudioClip(nullptr, audiotest::workFile("missing.wav").c_str()), io::IOException);
}

}  // namespace
