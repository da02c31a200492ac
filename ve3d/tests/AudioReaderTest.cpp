/*
 * Tests how a reader finds the format and the samples in WAV, raw PCM and MP3 input. Construction
 * parses the header or sets up the decoder and throws if the input is unfit; afterwards readData
 * delivers bytes for a position given by the caller. The WAV cases are tables of small files built
 * in memory, run through one test for good layouts and one for bad ones. The MP3 tests decode a
 * real file and use that output as the reference for seeking, and they also check a count of open
 * MP3 readers shared by the process.
 */
#include <audio/AudioReader.h>

#include <io/ByteArrayInputStream.h>
#include <io/FileInputStream.h>
#include <io/IOException.h>

#include <gtest/gtest.h>

#include <memory>

#include "AudioTestSupport.h"

using audio::AudioReader;
using namespace audiotest;

namespace {

const std::string DATA = "\x01\x02\x03\x04\x05\x06\x07\x08";

// The header fields are the same for all cases and stand in the test itself, so a case carries
// only what differs. dataSize and the length of data are separate because a file can declare more
// than it holds.
struct WavCase {
  const char* name;
  std::string file;
  int dataSize;      // expected
  std::string data;  // the bytes readData(0) must deliver
};

class WavLayouts : public ::testing::TestWithParam<WavCase> {};

TEST_P(WavLayouts, OpenAtTheDataChunk) {
  const WavCase& c = GetParam();
  io::ByteArrayInputStream in(c.file.data(), int(c.file.size()));
  AudioReader reader(&in, io::FILEFORMAT_WAV);
  EXPECT_EQ(reader.audioFormat(), 1);
  EXPECT_EQ(reader.channels(), 2);
  EXPECT_EQ(reader.sampleRate(), 22050);
  EXPECT_EQ(reader.byteRate(), 88200);
  EXPECT_EQ(reader.blockAlign(), 4);
  EXPECT_EQ(reader.bitsPerSample(), 16);
  EXPECT_EQ(reader.dataSize(), c.dataSize);
  std::string got(64, '\0');
  // The request is larger than the data of any case, so the returned count shows where the reader
  // stops.
  got.resize(reader.readData(&got[0], 0, 64));
  EXPECT_EQ(got, c.data);
}

const std::string FMT = chunk("fmt ", fmtBody(1, 2, 22050, 16));

// In SecondFmt the first header is 8-bit mono at 8000 Hz, so keeping it would fail the shared
// checks for 22050 Hz stereo. Odd-sized chunks carry a pad byte; a reader that forgets it looks
// for the next chunk header one byte too early.
INSTANTIATE_TEST_SUITE_P(
    AudioReader, WavLayouts,
    ::testing::Values(
        WavCase{"Plain", riffWave(FMT + chunk("data", DATA)), 8, DATA},
        WavCase{"OddListBeforeData", riffWave(FMT + chunk("LIST", "abcde") + chunk("data", DATA)), 8, DATA},
        // Extended format bodies: only the first 16 bytes count, the rest (and its pad) is skipped.
        WavCase{
            "LongFmt",
            riffWave(chunk("fmt ", fmtBody(1, 2, 22050, 16) + std::string(150, 'x')) + chunk("data", DATA)),
            8, DATA},
        WavCase{"OddFmt", riffWave(chunk("fmt ", fmtBody(1, 2, 22050, 16) + "x") + chunk("data", DATA)), 8,
                DATA},
        // A later "fmt " replaces the earlier one.
        WavCase{"SecondFmt", riffWave(chunk("fmt ", fmtBody(1, 1, 8000, 8)) + FMT + chunk("data", DATA)), 8,
                DATA},
        WavCase{"NoData", riffWave(FMT + chunk("LIST", "abcd")), 0, ""},
        // The declared size counts, not the bytes that remain.
        WavCase{"DataLongerThanFile", riffWave(FMT) + "data" + le32(100) + DATA, 100, DATA}),
    [](const ::testing::TestParamInfo<WavCase>& info) { return info.param.name; });

struct BadWavCase {
  const char* name;
  std::string file;
  std::string message;
};

class BadWavs : public ::testing::TestWithParam<BadWavCase> {};

TEST_P(BadWavs, AreRefused) {
  const BadWavCase& c = GetParam();
  io::ByteArrayInputStream in(c.file.data(), int(c.file.size()));
  try {
    AudioReader reader(&in, io::FILEFORMAT_WAV);
    FAIL() << "opened";
  } catch (const lang::Exception& e) {
    EXPECT_EQ(messageOf(e), c.message);
  }
}

// The length messages name the bytes asked for, not those found: "RIFF" alone offers 4 of 12,
// "dat" 3 of 8, and FmtCutShort 1 of 16. ShortFmt differs from it in that the chunk is complete
// but declares 14 bytes, fewer than the 16 needed.
INSTANTIATE_TEST_SUITE_P(
    AudioReader, BadWavs,
    ::testing::Values(
        BadWavCase{"NotRiff", "RIFX" + le32(4) + "WAVE", "Only RIFF/WAVE sounds are currently supported"},
        BadWavCase{"NotWave", "RIFF" + le32(4) + "AVI ", "Only RIFF/WAVE sounds are currently supported"},
        BadWavCase{"ShortHeader", "RIFF", "Failed to read 12 bytes from ByteArrayInputStream"},
        BadWavCase{"TruncatedChunkHeader", riffWave("dat"),
                   "Failed to read 8 bytes from ByteArrayInputStream"},
        BadWavCase{"DataBeforeFmt", riffWave(chunk("data", DATA) + FMT),
                   "Missing fmt chunk before data chunk in wav file"},
        BadWavCase{"Float", riffWave(chunk("fmt ", fmtBody(3, 2, 22050, 32)) + chunk("data", DATA)),
                   "WAV was not PCM! RIFF AudioEncoding TwoCC value: 0x3"},
        BadWavCase{"Extensible", riffWave(chunk("fmt ", fmtBody(0xFFFE, 2, 22050, 16)) + chunk("data", DATA)),
                   "WAV was not PCM! RIFF AudioEncoding TwoCC value: 0xfffe"},
        BadWavCase{"ShortFmt",
                   riffWave(chunk("fmt ", fmtBody(1, 2, 22050, 16).substr(0, 14)) + chunk("data", DATA)),
                   "Too short fmt chunk in wav file"},
        BadWavCase{"FmtCutShort", riffWave("fmt " + le32(16) + "\x01"),
                   "Failed to read 16 bytes from ByteArrayInputStream"}),
    [](const ::testing::TestParamInfo<BadWavCase>& info) { return info.param.name; });

TEST(AudioReader, RawPcmTakesTheGivenFormat) {
  const std::string bytes(16, 'r');
  io::ByteArrayInputStream in(bytes.data(), 16);
  AudioReader reader(&in, audio::AudioConfiguration{2, 16, 8000});
  EXPECT_EQ(reader.audioFormat(), 1);
  EXPECT_EQ(reader.channels(), 2);
  EXPECT_EQ(reader.sampleRate(), 8000);
  EXPECT_EQ(reader.bitsPerSample(), 16);
  // Derived from the given format: 2 channels of 2 bytes make 4, and 8000 of these a second make
  // 32000.
  EXPECT_EQ(reader.blockAlign(), 4);
  EXPECT_EQ(reader.byteRate(), 32000);
  EXPECT_EQ(reader.dataSize(), 16);
  char buffer[8];
  // From position 12 only 4 of the 16 bytes remain, and at 16 none. The last read goes back to 0,
  // so the reader has to follow the given position and not just read on.
  EXPECT_EQ(reader.readData(buffer, 12, 8), 4);
  EXPECT_EQ(reader.readData(buffer, 16, 8), 0);
  EXPECT_EQ(reader.readData(buffer, 0, 8), 8);
}

TEST(AudioReader, UnknownFileKindIsRawWithoutFormat) {
  const std::string bytes(10, 'r');
  io::ByteArrayInputStream in(bytes.data(), 10);
  AudioReader reader(&in, io::FILEFORMAT_UNKNOWN);
  // With no header and no given format, the format fields stay 0 while the size still comes from
  // the stream.
  EXPECT_EQ(reader.channels(), 0);
  EXPECT_EQ(reader.blockAlign(), 0);
  EXPECT_EQ(reader.dataSize(), 10);
}

TEST(AudioReader, OtherFileKindsAreRefused) {
  // The stream claims 10 bytes but has no memory behind it, so the refusal has to come from the
  // file kind, before any data is read.
  io::ByteArrayInputStream in(nullptr, 10);
  in.setName("picture.png");
  try {
    AudioReader reader(&in, io::FILEFORMAT_PNG);
    FAIL() << "opened";
  } catch (const io::IOException& e) {
    EXPECT_EQ(messageOf(e), "Unsupported audio file format while reading picture.png");
  }
}

TEST(AudioReader, LittleEndianFields) {
  const unsigned char bytes[] = {0x00, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF};
  // Offset 1 holds 34 12, low byte first, giving 0x1234. Offset 3 is FE FF FF FF, which reads as
  // -2 because the 32-bit result is signed. Neither offset is a multiple of the field's size.
  EXPECT_EQ(AudioReader::getUInt16LE(bytes, 1), 0x1234);
  EXPECT_EQ(AudioReader::getUInt16LE(bytes, 4), 0xFFFF);
  EXPECT_EQ(AudioReader::getUInt32LE(bytes, 3), -2);
}

// MP3 ------------------------------------------------------------------------------------------

const char* const MP3 = VE_TEST_DATA_DIR "/tone.mp3";  // 0.25 s of 44.1 kHz stereo

std::string readAll(AudioReader& reader, int chunk, int* calls = nullptr) {
  std::string pcm;
  std::string buffer(chunk, '\0');
  // The bytes gathered so far serve as the next position, so the calls follow each other without a
  // gap; a count of 0 ends the loop.
  for (int n; (n = reader.readData(&buffer[0], int(pcm.size()), chunk)) > 0;) {
    pcm.append(buffer, 0, n);
    if (calls) ++*calls;
  }
  return pcm;
}

TEST(AudioReaderMp3, DecodesWholeSoundOnDemand) {
  io::FileInputStream in(MP3);
  AudioReader reader(&in, io::FILEFORMAT_MP3);
  // For MP3 the size is -1 and the three fields after it are 0, while channels, rate and sample
  // width describe the decoded PCM. Callers must read until nothing comes instead of relying on
  // dataSize.
  EXPECT_EQ(reader.dataSize(), -1);
  EXPECT_EQ(reader.audioFormat(), 0);
  EXPECT_EQ(reader.byteRate(), 0);
  EXPECT_EQ(reader.blockAlign(), 0);
  EXPECT_EQ(reader.channels(), 2);
  EXPECT_EQ(reader.sampleRate(), 44100);
  EXPECT_EQ(reader.bitsPerSample(), 16);

  const std::string pcm = readAll(reader, 4096);
  // Gapless decoding trims the encoder's delay and padding: exactly the 0.25 s encoded.
  EXPECT_EQ(pcm.size(), 11025u * 4);
  char buffer[64];
  EXPECT_EQ(reader.readData(buffer, int(pcm.size()), sizeof buffer), 0);

  // Back to the start after the end: the decoder seeks and delivers the same sound again.
  EXPECT_EQ(readAll(reader, 1000), pcm);
}

TEST(AudioReaderMp3, AlternatingReadersOfOneStreamSeekCorrectly) {
  io::FileInputStream in(MP3);
  AudioReader reader(&in, io::FILEFORMAT_MP3);
  const std::string pcm = readAll(reader, 4096);

  // Two plays of one file-backed clip read by turns at their own positions.
  int positions[2] = {0, 17 * 4 * 100};
  for (int turn = 0; turn < 12; ++turn) {
    int& position = positions[turn % 2];
    std::string buffer(3000, '\0');
    const int n = reader.readData(&buffer[0], position, 3000);
    ASSERT_GT(n, 0);
    ASSERT_EQ(buffer.substr(0, n), pcm.substr(position, n)) << "turn " << turn;
    position += n;
  }
}

TEST(AudioReaderMp3, ReadingPastTheEndDeliversNothing) {
  io::FileInputStream in(MP3);
  AudioReader reader(&in, io::FILEFORMAT_MP3);
  char buffer[4096];
  // The position is 40 seconds into a sound of a quarter second. The read after it shows that a
  // failed seek does not spoil the reader.
  EXPECT_EQ(reader.readData(buffer, 40 * 44100 * 4, sizeof buffer), 0);
  EXPECT_EQ(reader.readData(buffer, 0, sizeof buffer), int(sizeof buffer));
}

TEST(AudioReaderMp3, TruncatedSoundEndsShort) {
  io::FileInputStream file(MP3);
  std::string bytes(file.available(), '\0');
  AudioReader::readFully(&file, &bytes[0], int(bytes.size()));
  // Half of the file still has its first frames, so opening succeeds and decoding ends early
  // without an exception.
  bytes.resize(bytes.size() / 2);
  io::ByteArrayInputStream in(bytes.data(), int(bytes.size()));
  AudioReader reader(&in, io::FILEFORMAT_MP3);
  const std::string pcm = readAll(reader, 4096);
  EXPECT_GT(pcm.size(), 0u);
  EXPECT_LT(pcm.size(), 11025u * 4);
}

TEST(AudioReaderMp3, LibraryIsUpWhileReadersAreOpen) {
  // The count is shared by the whole process, so the test can only go on if no reader from an
  // earlier test is left.
  ASSERT_EQ(AudioReader::mp3ReaderCount(), 0);
  {
    // The streams are declared before the readers and so are destroyed after them.
    io::FileInputStream first(MP3), second(MP3);
    AudioReader a(&first, io::FILEFORMAT_MP3);
    {
      AudioReader b(&second, io::FILEFORMAT_MP3);
      EXPECT_EQ(AudioReader::mp3ReaderCount(), 2);
    }
    EXPECT_EQ(AudioReader::mp3ReaderCount(), 1);
  }
  EXPECT_EQ(AudioReader::mp3ReaderCount(), 0);
}

TEST(AudioReaderMp3, NoHeaderFailsAndKeepsNothing) {
  // Covers an empty stream, zeros, and text without an MP3 header.
  for (const std::string& bytes : {std::string(), std::string(5000, '\0'), std::string(3000, 'x')}) {
    io::ByteArrayInputStream in(bytes.data(), int(bytes.size()));
    in.setName("noise.mp3");
    try {
      AudioReader reader(&in, io::FILEFORMAT_MP3);
      ADD_FAILURE() << "opened " << bytes.size() << " bytes";
    } catch (const io::IOException& e) {
      EXPECT_EQ(messageOf(e), "Failed to read MP3 header while reading noise.mp3");
    }
    // A constructor that throws gets no destructor call, so it has to take back its own count;
    // otherwise the number would grow with each failed file.
    EXPECT_EQ(AudioReader::mp3ReaderCount(), 0);
  }
}

}  // namespace
