/*
 * Tests encrypt and decrypt on byte arrays, then the device identifier. Keys, texts and expected
 * ciphertexts are mostly written as hex and turned into Bytes by fromHex, and results are compared
 * through toText. Both calls return a success flag and fill an output argument, so where the bytes
 * matter the flag is checked first. Enciphering the same text with the same key gives the same
 * bytes, which lets ciphertexts be compared directly.
 */
#include "Cipher.h"

#include "DataTestSupport.h"
#include "UniqueID.h"

#include <host/Device.h>
#include <host/Paths.h>

#include <gtest/gtest.h>

#include "IoTestSupport.h"

using datatest::Bytes;
using datatest::fromHex;
using datatest::fromText;

namespace {

const std::string NIST_KEY = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
const std::string NIST_PLAIN =
    "6bc0bce12a459991e134741a7f9e1925ae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
const std::string NIST_CIPHER =
    "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
    "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"
    "3f461796d6b0d6b2e0c2a72b4d80e644";

// A function that returns a value cannot use ASSERT_TRUE, so a failed encrypt is recorded and
// whatever out then holds is returned.
Bytes encrypted(const Bytes& key, const Bytes& plain) {
  Bytes out;
  EXPECT_TRUE(encrypt(key, plain, out));
  return out;
}

// With the initialisation vector fixed at zero, the CBC-AES256 example of NIST SP 800-38A (F.2.5)
// applies once its IV (00 01 .. 0f) is folded into the first plaintext block: the four
// ciphertext blocks are then the published ones. The fifth block, the PKCS#7 padding block, and
// the empty message's block were computed with `openssl enc -aes-256-cbc -K <key> -iv 0`.
TEST(CipherTest, KnownAnswerVectors) {
  struct Vector {
    std::string key, plain, cipher;
  };
  const Vector vectors[] = {
      {NIST_KEY, NIST_PLAIN, NIST_CIPHER},
      {NIST_KEY, "", "4c45dfb3b3b484ec35b0512dc8c1c4d6"},
  };
  for (const Vector& v : vectors) {
    SCOPED_TRACE(v.plain);
    const Bytes key = fromHex(v.key), plain = fromHex(v.plain), cipher = fromHex(v.cipher);
    Bytes out;
    ASSERT_TRUE(encrypt(key, plain, out));
    EXPECT_EQ(datatest::toText(cipher), datatest::toText(out));
    // out still holds the ciphertext here: decrypt has to replace its contents, as appending to
    // them would fail the comparison.
    ASSERT_TRUE(decrypt(key, cipher, out));
    EXPECT_EQ(datatest::toText(plain), datatest::toText(out));
  }
}

TEST(CipherTest, RoundTripsPadToTheNextWholeBlock) {
  const Bytes key = fromHex(NIST_KEY);
  // The lengths lie on both sides of block edges. Padding adds at least one byte, so 15 bytes give
  // 16, 16 give 32 and 1000 give 16 * (62 + 1) = 1008.
  for (int length : {0, 1, 15, 16, 17, 31, 32, 1000}) {
    SCOPED_TRACE(length);
    Bytes plain;
    for (int i = 0; i < length; ++i) plain.add(static_cast<unsigned char>(i * 7));
    const Bytes cipher = encrypted(key, plain);
    EXPECT_EQ(16 * (length / 16 + 1), cipher.size());
    Bytes back;
    ASSERT_TRUE(decrypt(key, cipher, back));
    EXPECT_EQ(datatest::toText(plain), datatest::toText(back));
  }
}

TEST(CipherTest, CiphertextThatDoesNotDecipherIsRefused) {
  // The key's first byte turns from 60 to 70, and below the ciphertext's last byte from 44 to 45:
  // small changes that still have to be noticed.
  const std::string wrongKey = "7" + NIST_KEY.substr(1);
  const std::string lastBlockDamaged = NIST_CIPHER.substr(0, NIST_CIPHER.size() - 2) + "45";
  // One byte less than five blocks: 79 bytes.
  const std::string notWholeBlocks = NIST_CIPHER.substr(0, NIST_CIPHER.size() - 2);
  struct Case {
    const char* what;
    std::string key, in;
  };
  const Case cases[] = {{"wrong key", wrongKey, NIST_CIPHER},
                        {"damaged last block", NIST_KEY, lastBlockDamaged},
                        {"not whole blocks", NIST_KEY, notWholeBlocks},
                        {"no block at all", NIST_KEY, ""}};
  for (const Case& c : cases) {
    Bytes out;
    EXPECT_FALSE(decrypt(fromHex(c.key), fromHex(c.in), out)) << c.what;
  }
}

TEST(CipherTest, ShortKeysArePaddedWithZerosAndLongKeysCut) {
  const std::string zeros(64, '0');
  struct Case {
    std::string given, actsAs;
  };
  // A key acts as 32 bytes, or 64 hex digits: five given bytes are followed by 27 zero bytes, and
  // what follows the 32nd byte of the longest key has no effect.
  const Case cases[] = {
      {"0102030405", "0102030405" + zeros.substr(10)},
      {"", zeros},
      {NIST_KEY + "eeeeeeeeeeeeeeee", NIST_KEY},
  };
  const Bytes plain = fromText("any text at all");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(datatest::toText(encrypted(fromHex(c.actsAs), plain)),
              datatest::toText(encrypted(fromHex(c.given), plain)));
  }
}

TEST(CipherTest, UniqueIdIsTheDevicesStoredIdentifier) {
  // Set before the identifier is first asked for, so that the test works in a folder of its own.
  host::Paths::setUserDataDirectory(iotest::freshWorkDir("cipher-device"));
  const lang::String id = getUniqueID();
  EXPECT_EQ(40, id.length());
  EXPECT_EQ(host::Device::uniqueIdentifier(), id.c_str());
  EXPECT_EQ(id, getUniqueID());
}

}  // namespace
