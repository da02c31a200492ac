#include "LoopbackSound.h"

#include <host/MovieSoundOutput.h>

#include <gtest/gtest.h>

#include <deque>

namespace {

using host::MovieSound;
using host::MovieSoundOutput;
using hosttest::LoopbackSound;

const int PIECE_FRAMES = 1024;
const int64_t PIECE_MICROS = int64_t(PIECE_FRAMES) * 1000000 / LoopbackSound::RATE;

// Pieces of a quiet tone that start at the given movie times.
std::deque<MovieSound> piecesAt(std::initializer_list<int64_t> times) {
  std::deque<MovieSound> pieces;
  for (int64_t time : times) {
    MovieSound piece;
    piece.timeMicros = time;
    piece.samples.assign(size_t(PIECE_FRAMES) * 2, 4000);
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

class MovieSoundOutputTest : public ::testing::Test {
 protected:
  LoopbackSound sound;
  MovieSoundOutput output{sound.context(), LoopbackSound::RATE};

  void queue(std::deque<MovieSound> pieces) {
    output.queue([&](MovieSound& piece) {
      if (pieces.empty()) return false;
      piece = std::move(pieces.front());
      pieces.pop_front();
      return true;
    });
  }

  // The clock, or -1 while the source does not play.
  int64_t position() {
    int64_t micros = 0;
    return output.position(micros) ? micros : -1;
  }
};

// A source starts with a few buffers queued, or with fewer when no more sound can come for now,
// and its position is the movie time of the sample playing.
TEST_F(MovieSoundOutputTest, PlaysOnceEnoughIsQueuedAndTellsTheMovieTime) {
  queue(piecesAt({500000, 500000 + PIECE_MICROS}));
  output.play(false);
  EXPECT_EQ(position(), -1);
  queue(piecesAt({500000 + 2 * PIECE_MICROS}));
  output.play(false);
  EXPECT_EQ(position(), 500000);
  sound.render(PIECE_FRAMES + 441);
  EXPECT_EQ(position(), 500000 + PIECE_MICROS + 10000);
  sound.render(2 * PIECE_FRAMES);
  EXPECT_EQ(position(), -1);
  EXPECT_TRUE(output.isIdle());

  queue(piecesAt({900000}));
  output.play(true);
  EXPECT_EQ(position(), 900000);
}

// Sound queued after the source ran dry is kept and played, and the clock waits for it.
TEST_F(MovieSoundOutputTest, SoundQueuedAfterTheSourceRanDryWaitsToBePlayed) {
  queue(piecesAt({0, PIECE_MICROS, 2 * PIECE_MICROS}));
  output.play(false);
  sound.render(4 * PIECE_FRAMES);
  ASSERT_TRUE(output.isIdle());

  for (int64_t time : {3 * PIECE_MICROS, 4 * PIECE_MICROS}) {
    queue(piecesAt({time}));
    output.play(false);
    EXPECT_EQ(position(), -1);
    EXPECT_FALSE(output.isIdle()) << time;
  }
  queue(piecesAt({5 * PIECE_MICROS}));
  output.play(false);
  EXPECT_EQ(position(), 3 * PIECE_MICROS);
  EXPECT_GT(sound.render(3 * PIECE_FRAMES), 0.1f);
  EXPECT_TRUE(output.isIdle());
}

}  // namespace
