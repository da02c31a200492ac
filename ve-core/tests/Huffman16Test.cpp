/*
 * Feeds hand-built Huffman streams to the decoder and checks the symbols, parts of the tree, and
 * the refusal of malformed input. A stream holds a count of length records, the records, the
 * symbols, a 32-bit count of bits and then the packed bits. The decoder builds its tree from the
 * front of each stream before it follows the bits, so one decoder can serve streams with different
 * tables. Output goes into a marked buffer, which shows both missing and surplus writes.
 */
#include <io/DataCorruptedException.h>
#include <lang/Huffman16.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using lang::Huffman16;

namespace {

using Bytes = std::vector<unsigned char>;

// Low byte first, the order used for the 16-bit values of a stream.
void put16(Bytes& b, unsigned v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}

// A stream from its length records, its symbols in stream order and its bits written as '0'/'1'
// characters (spaces ignored), packed lowest bit first.
Bytes makeStream(const std::vector<std::pair<int, int>>& records, const std::vector<unsigned>& symbols,
                 const std::string& bitText) {
  // Nothing here checks that the records agree with the symbols, which lets the error test build
  // contradictory streams with the same helper.
  Bytes b;
  b.push_back(static_cast<unsigned char>(records.size()));
  for (auto [length, count] : records) {
    b.push_back(static_cast<unsigned char>(length));
    put16(b, count);
  }
  for (unsigned s : symbols) put16(b, s);
  std::string bits;
  for (char c : bitText)
    if (c != ' ') bits += c;
  // The two halves, lower one first, make a 32-bit little-endian count of bits rather than bytes.
  put16(b, bits.size() & 0xFFFF);
  put16(b, bits.size() >> 16);
  // Rounds up to whole bytes: 6 bits take one byte and 9 take two. Unused high bits stay zero.
  Bytes packed((bits.size() + 7) / 8, 0);
  for (size_t i = 0; i < bits.size(); ++i)
    if (bits[i] == '1') packed[i / 8] |= 1 << (i % 8);
  b.insert(b.end(), packed.begin(), packed.end());
  return b;
}

// Decodes into outCount symbols followed by one guard value that must survive.
std::vector<unsigned short> decode(Huffman16& decoder, const Bytes& stream, int outCount) {
  // Slots the decoder does not reach keep the marker too, so a test's symbols must differ from
  // 0xBEEF.
  std::vector<unsigned short> out(outCount + 1, 0xBEEF);
  decoder.decompress(stream.data(), static_cast<int>(stream.size()), out.data(), outCount);
  return out;
}

TEST(Huffman16Test, DecodesTheThreeSymbolExample) {
  // Two records give one code of length 1 and two of length 2: 0x41 is 0, 0x42 is 10 and 0x43 is
  // 11. The last byte, 0x1A, holds the bits 0 10 11 0 from its lowest bit up.
  const Bytes stream = {0x02, 0x01, 0x01, 0x00, 0x02, 0x02, 0x00, 0x41, 0x00,
                        0x42, 0x00, 0x43, 0x00, 0x06, 0x00, 0x00, 0x00, 0x1A};
  Huffman16 decoder;
  // readTree returns the offset just past the symbols: 1 + 2 * 3 + 3 * 2 = 13, where the bit count
  // begins.
  EXPECT_EQ(13, decoder.readTree(stream.data(), static_cast<int>(stream.size())));
  EXPECT_EQ(3, decoder.root()->height);
  EXPECT_EQ((std::vector<unsigned short>{0x41, 0x42, 0x43, 0x41, 0xBEEF, 0xBEEF}),
            decode(decoder, stream, 5));
}

TEST(Huffman16Test, OneSymbolTableDecodesEveryZeroBit) {
  Huffman16 decoder;
  // A code of length 0 would use up no bits. The single symbol therefore sits one level down on
  // the left, and each 0 bit yields it once.
  const Bytes stream = makeStream({{0, 1}}, {7}, "000");
  EXPECT_EQ((std::vector<unsigned short>{7, 7, 7, 0xBEEF}), decode(decoder, stream, 3));
  EXPECT_EQ(1, decoder.root()->left->level);
}

TEST(Huffman16Test, EqualLengthsTakeConsecutiveCodesInSymbolOrder) {
  Huffman16 decoder;
  // Symbols listed out of order; 0x10 still gets 00, 0x20 01, 0x30 10, 0x40 11.
  const Bytes stream = makeStream({{2, 4}}, {0x40, 0x10, 0x30, 0x20}, "00 01 10 11 11");
  EXPECT_EQ((std::vector<unsigned short>{0x10, 0x20, 0x30, 0x40, 0x40, 0xBEEF}), decode(decoder, stream, 5));
}

TEST(Huffman16Test, LaterRecordForALengthGivesItsSymbolCount) {
  Huffman16 decoder;
  // Length 1 named twice: the second count (2) says how many symbols follow.
  const Bytes stream = makeStream({{1, 5}, {1, 2}}, {0x61, 0x62}, "1 0 1");
  EXPECT_EQ((std::vector<unsigned short>{0x62, 0x61, 0x62, 0xBEEF}), decode(decoder, stream, 3));
}

TEST(Huffman16Test, StopsAtTheOutputSizeAndIgnoresAnUnfinishedCode) {
  Huffman16 decoder;
  // After four whole codes a lone 1 remains, the start of both 10 and 11. It is dropped without an
  // error and the fifth slot stays unwritten.
  const Bytes stream = makeStream({{1, 1}, {2, 2}}, {1, 2, 3}, "0 10 11 0 1");
  EXPECT_EQ((std::vector<unsigned short>{1, 2, 0xBEEF}), decode(decoder, stream, 2));
  EXPECT_EQ((std::vector<unsigned short>{1, 2, 3, 1, 0xBEEF, 0xBEEF}), decode(decoder, stream, 5));
}

TEST(Huffman16Test, ZeroBitCountWritesNothing) {
  Huffman16 decoder;
  EXPECT_EQ((std::vector<unsigned short>{0xBEEF, 0xBEEF}),
            decode(decoder, makeStream({{1, 2}}, {1, 2}, ""), 1));
}

TEST(Huffman16Test, DecoderIsReusableAcrossTables) {
  Huffman16 decoder;
  // The first table maps 0 to 8 and 1 to 9. Nodes left from it would give 8 instead of 5 in the
  // next call.
  EXPECT_EQ((std::vector<unsigned short>{9, 8, 0xBEEF}),
            decode(decoder, makeStream({{1, 2}}, {8, 9}, "1 0"), 2));
  EXPECT_EQ((std::vector<unsigned short>{5, 0xBEEF}), decode(decoder, makeStream({{0, 1}}, {5}, "0"), 1));
}

Bytes truncated(Bytes b, size_t n) {
  b.resize(b.size() - n);
  return b;
}

TEST(Huffman16Test, MalformedStreamsThrowDataCorrupted) {
  // The records fill bytes 0 to 6, the symbols 7 to 12, the bit count 13 to 16, and one byte of
  // bits follows. Prefixes of 5, 12 and 15 bytes thus end inside the first three parts, and
  // dropping one byte removes the bits.
  const Bytes good = makeStream({{1, 1}, {2, 2}}, {1, 2, 3}, "0 10 11");
  // Lengths can contradict each other too: three codes of length 1 cannot exist, as one bit tells
  // only two symbols apart.
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"empty", {}},
      {"records cut short", Bytes(good.begin(), good.begin() + 5)},
      {"symbols cut short", Bytes(good.begin(), good.begin() + 12)},
      {"bit count cut short", Bytes(good.begin(), good.begin() + 15)},
      {"bits cut short", truncated(good, 1)},
      {"symbols past the end from a huge count", makeStream({{3, 0xFFFF}}, {1, 2}, "")},
      {"branch missing in a one-symbol table", makeStream({{0, 1}}, {7}, "0 1")},
      {"branch missing in an incomplete code", makeStream({{2, 1}}, {7}, "00 1")},
      {"no symbols at all", makeStream({}, {}, "0")},
      {"over-subscribed lengths", makeStream({{1, 3}}, {1, 2, 3}, "0")},
      {"code longer than 64 bits", makeStream({{1, 1}, {65, 1}}, {1, 2}, "0")},
      {"code needs more nodes than the pool", makeStream({{1, 1}, {5, 1}}, {1, 2}, "0")},
  };
  for (const auto& [what, stream] : cases) {
    SCOPED_TRACE(what);
    Huffman16 decoder;
    unsigned short out[8];
    EXPECT_THROW(decoder.decompress(stream.data(), static_cast<int>(stream.size()), out, 8),
                 io::DataCorruptedException);
  }
}

}  // namespace
