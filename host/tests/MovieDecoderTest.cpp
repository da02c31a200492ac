/*
 * Decodes short clips by calling decodeNext until it returns false, while a sink keeps the
 * pictures and sounds handed to it, and checks their number, times, colours and length. Other
 * tests give the decoder missing, damaged or shortened input: a MovieError may come from the
 * constructor or from any later decodeNext, so both stand inside the same try block.
 */
#include "HostTestSupport.h"
#include "IoTestSupport.h"
#include "MovieTestSupport.h"

#include <host/MovieDecoder.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using host::MovieDecoder;
using host::MovieError;
using namespace movietest;

const int RATE = 48000;
// In microseconds. At 50000 for a picture, five pictures in a row share a colour.
const int64_t EACH_COLOUR = 250000;

struct CollectingSink : MovieDecoder::Sink {
  std::vector<host::MoviePicture> pictures;
  std::vector<host::MovieSound> sounds;
  void picture(host::MoviePicture&& p) override { pictures.push_back(std::move(p)); }
  void sound(host::MovieSound&& s) override { sounds.push_back(std::move(s)); }

  // Samples of the channels are interleaved, so the count is divided by the channels first. The
  // product is taken in 64 bits before the division: 24000 samples a channel give 24000 * 1000000
  // / 48000 = 500000. The decoder must have been opened with RATE for this to hold.
  int64_t soundMicros() const {
    size_t samples = 0;
    for (const host::MovieSound& s : sounds) samples += s.samples.size() / MovieDecoder::SOUND_CHANNELS;
    return int64_t(samples) * 1000000 / RATE;
  }
};

// The limit turns a decoder that never ends into a failure. A fatal assertion leaves only this
// function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
void decodeAll(MovieDecoder& decoder, CollectingSink& sink) {
  for (int packets = 0; decoder.decodeNext(sink); ++packets) ASSERT_LT(packets, 10000);
}

// Each codec pair the clips use: 20 pictures a second, a colour every quarter of a second.
TEST(MovieDecoderTest, PicturesHaveTheirColoursAtTheirTimesAndTheSoundItsLength) {
  const struct {
    const char* name;
    bool sound;
  } clips[] = {{"colours.mp4", true}, {"colours.webm", true}, {"silent.avi", false}};
  for (const auto& c : clips) {
    SCOPED_TRACE(c.name);
    MovieDecoder decoder(clip(c.name), RATE);
    EXPECT_EQ(decoder.hasSound(), c.sound);
    // One second, give or take little more than the 50000 microseconds of one picture.
    EXPECT_NEAR(double(decoder.durationMicros()), 1e6, 60000);
    CollectingSink sink;
    ASSERT_NO_FATAL_FAILURE(decodeAll(decoder, sink));
    // Asking again after the end must go on answering false.
    EXPECT_FALSE(decoder.decodeNext(sink));
    ASSERT_EQ(sink.pictures.size(), 20u);
    for (size_t i = 0; i < sink.pictures.size(); ++i) {
      const host::MoviePicture& picture = sink.pictures[i];
      EXPECT_EQ(picture.width, 64);
      EXPECT_EQ(picture.height, 48);
      // Picture 3, for example, is due at 150000; the tolerance is a tenth of a picture's time.
      EXPECT_NEAR(double(picture.timeMicros), i * 50000.0, 5000) << i;
      EXPECT_EQ(colourOf(picture), colourAt(picture.timeMicros, EACH_COLOUR)) << i;
    }
    if (c.sound) {
      EXPECT_NEAR(double(sink.soundMicros()), 1e6, 50000);
      EXPECT_LT(sink.sounds.front().timeMicros, 30000);
      // Takes the highest positive sample of a block from the middle of the clip, away from its
      // start and end. Half of full scale is about 16384, so 10000 leaves room for what the codec
      // loses.
      int16_t loudest = 0;
      for (int16_t s : sink.sounds[sink.sounds.size() / 2].samples) loudest = std::max(loudest, s);
      EXPECT_GT(loudest, 10000);  // the tone, at half of full scale
    } else {
      EXPECT_TRUE(sink.sounds.empty());
    }
  }
}

TEST(MovieDecoderTest, SoundLeftOutWhenNoRateIsGiven) {
  MovieDecoder decoder(clip("colours.mp4"), 0);
  EXPECT_FALSE(decoder.hasSound());
  CollectingSink sink;
  ASSERT_NO_FATAL_FAILURE(decodeAll(decoder, sink));
  EXPECT_TRUE(sink.sounds.empty());
  EXPECT_EQ(sink.pictures.size(), 20u);
}

// The reason a damaged or unsuitable file fails with, whether on opening or while decoding.
std::string failureOf(const std::string& path) {
  try {
    MovieDecoder decoder(path, RATE);
    CollectingSink sink;
    for (int packets = 0; decoder.decodeNext(sink) && packets < 10000; ++packets) {
    }
  } catch (const MovieError& e) {
    return e.what();
  }
  // Reached when the file played through or the packet limit ran out. No reason in the table below
  // is found in an empty text, so such a file fails its case.
  return "";
}

TEST(MovieDecoderTest, BadInputFailsWithItsReason) {
  const std::string folder = hosttest::testFolder();
  const std::string mp4 = readFile(clip("colours.mp4"));
  const std::string avi = readFile(clip("silent.avi"));
  const std::string webm = readFile(clip("colours.webm"));
  const auto made = [&](const std::string& name, const std::string& bytes) {
    writeFile(folder + "/" + name, bytes);
    return folder + "/" + name;
  };
  std::string unknownCodec = avi;
  // Changes every occurrence. The new tag has the same length, so offsets in the file stay right,
  // and it cannot match again, so the loop ends.
  for (size_t at = unknownCodec.find("FMP4"); at != std::string::npos; at = unknownCodec.find("FMP4"))
    unknownCodec.replace(at, 4, "QQQQ");
  std::string corrupt = mp4;
  // Overwrites the media data after its tag but spares the last 2000 bytes, where the index lies,
  // so that the file can still be opened and fails on its contents. The pattern depends only on
  // the position and is the same on each run.
  const size_t data = corrupt.find("mdat") + 4;
  for (size_t i = data; i < corrupt.size() - 2000; ++i) corrupt[i] = char(i * 7919 >> 3);
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {
      {folder + "/missing.mp4", "cannot open: No such file or directory"},
      {iotest::makeFifo(folder + "/fifo.mp4"), "cannot open: not a regular file"},
      {made("text.mp4", "This is not a movie, only a few words of text.\n"), "not a movie file"},
      {made("empty.mp4", ""), "not a movie file"},
      {made("cut.mp4", mp4.substr(0, mp4.size() / 2)), "not a movie file"},  // its index is at the end
      {made("cut.webm", webm.substr(0, webm.size() / 2)), "not a movie file"},
      {made("corrupt.mp4", corrupt), "corrupt "},
      {made("unknown.avi", unknownCodec), "no decoder for its video"},
      {clip("wide.mkv"), "picture size 4104x4 is out of range (at most 4096 on a side, 4194304 pixels)"},
  };
  // The reason need only be part of the message. The wide clip breaks the limit on a side alone:
  // 4104 by 4 is just 16416 pixels.
  for (const auto& c : cases) {
    EXPECT_NE(failureOf(c.path).find(c.reason), std::string::npos) << c.path << ": " << failureOf(c.path);
  }
}

// Cut anywhere, a clip either fails with a reason or plays what it has.
TEST(MovieDecoderTest, ClipsCutAnywhereNeverHangOrCrash) {
  for (const char* name : {"colours.mp4", "colours.webm", "silent.avi"}) {
    const std::string bytes = readFile(clip(name));
    // Starts with no bytes at all and makes at most 16 cuts, each short of the whole file. Adding
    // 1 keeps the step above zero.
    for (size_t length = 0; length < bytes.size(); length += bytes.size() / 16 + 1) {
      SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(length));
      try {
        // Reads from memory, so the bytes must outlive the decoder.
        MovieDecoder decoder(reinterpret_cast<const uint8_t*>(bytes.data()), length, RATE);
        CollectingSink sink;
        ASSERT_NO_FATAL_FAILURE(decodeAll(decoder, sink));
        EXPECT_LE(sink.pictures.size(), 20u);
      } catch (const MovieError& e) {
        EXPECT_GT(strlen(e.what()), 0u);
      }
    }
  }
}

}  // namespace
