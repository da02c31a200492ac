/*
 * Checks the digest helpers against published vectors: HMAC-SHA-1 as hex digits and Base64 with
 * its padding. Random bytes have no expected value, so they are only checked to differ from draw
 * to draw.
 */
#include <host/Digest.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// The 80-byte key is longer than SHA-1's 64-byte block, so it takes the path where the key is
// hashed before use; the 20-byte and 4-byte keys are padded instead.
TEST(DigestTest, HmacSha1MatchesRfc2202) {
  const struct {
    std::string key;
    std::string message;
    const char* digest;
  } cases[] = {
      {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
      {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
  };
  for (const auto& vector : cases)
    EXPECT_EQ(vector.digest, host::hexDigits(host::hmacSha1(vector.key, vector.message)));
}

TEST(DigestTest, Base64MatchesRfc4648) {
  const std::pair<const char*, const char*> cases[] = {{"", ""},
                                                       {"f", "Zg=="},
                                                       {"fo", "Zm8="},
                                                       {"foo", "Zm9v"},
                                                       {"foob", "Zm9vYg=="},
                                                       {"fooba", "Zm9vYmE="},
                                                       {"foobar", "Zm9vYmFy"}};
  for (const auto& [text, encoded] : cases)
    EXPECT_EQ(encoded, host::base64Encode(text, std::string(text).size()));
  // The bits of fb ff split into 62, 63 and 60, which gives "+", "/" and "8" and one "=": the two
  // symbols that the texts above never produce.
  const uint8_t high[] = {0xfb, 0xff};
  EXPECT_EQ("+/8=", host::base64Encode(high, sizeof high));
}

TEST(DigestTest, SecureRandomBytesDiffer) {
  std::set<uint64_t> seen;
  for (int i = 0; i < 8; ++i) {
    uint64_t value = 0;
    host::secureRandomBytes(&value, sizeof value);
    seen.insert(value);
  }
  // A call that left value untouched would insert 0 eight times and leave a set of one.
  EXPECT_EQ(8u, seen.size());
}

}  // namespace
