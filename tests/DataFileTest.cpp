/*
 * Tests DataFile::open, which deciphers a file, opens the archive inside and gives a stream of its
 * first entry. Each test builds its input with the packer's functions, writes it to a fresh folder
 * and opens it with the fixture's key. The failure tests follow the same path one stage at a time:
 * a file that is not there, bytes that do not decipher, then bytes that decipher but hold no
 * usable archive.
 */
#include "DataFile.h"

#include "Cipher.h"
#include "DataTestSupport.h"
#include "data_packer.h"

#include <io/ByteArrayInputStream.h>
#include <io/FileBundle.h>
#include <io/FileInputStream.h>
#include <io/IOException.h>
#include <lang/Exception.h>

#include <gtest/gtest.h>

#include "ArchiveTestSupport.h"
#include "IoTestSupport.h"

using datatest::Bytes;

namespace {

const std::string SCRIPT = "title = \"Tower\"\nlimits = { 3, 2, 1 }\n";

// GoogleTest makes a new fixture object for each test, so a test starts with a fresh folder and
// the same key.
class DataFileTest : public ::testing::Test {
 protected:
  std::string dir = iotest::freshWorkDir("data-file");
  Bytes key = datatest::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");

  std::string path(const std::string& name) const { return dir + "/" + name; }

  // Returns the full path, so a call can stand directly in textOf or in a table of cases.
  std::string write(const std::string& name, const datapack::Bytes& bytes) const {
    iotest::writeFile(path(name), std::string(bytes.begin(), bytes.end()));
    return path(name);
  }

  // The plain bytes enciphered as a data file is.
  datapack::Bytes enciphered(const datapack::Bytes& plain) const {
    // The cipher and the packer have different Bytes types, so the data is copied across. The cast
    // keeps a char from 0x80 up as the same byte where char is signed.
    Bytes in, out;
    for (char c : plain) in.add(static_cast<unsigned char>(c));
    EXPECT_TRUE(encrypt(key, in, out));
    return datapack::Bytes(out.begin(), out.end());
  }

  std::string textOf(const std::string& file) const {
    lang::Ptr<io::InputStream> entry = DataFile::open(file.c_str(), key);
    return archivetest::readAll(*entry);
  }

  // Nothing is read from the entry: the exception has to come from open itself, not from a later
  // read.
  std::string errorOf(const std::string& file) const {
    return iotest::messageOf<lang::Exception>([&] { DataFile::open(file.c_str(), key); });
  }
};

TEST_F(DataFileTest, GivesTheFirstEntryOfTheDecipheredArchive) {
  EXPECT_EQ(SCRIPT, textOf(write("blocks.lua", datapack::pack("blocks.lua", SCRIPT, key))));
  const datapack::Bytes twoEntries = datapack::makeArchive({{"first.lua", "a = 1"}, {"second.lua", "b = 2"}});
  EXPECT_EQ("a = 1", textOf(write("two.lua", enciphered(twoEntries))));
}

// Inside a bundle file the data file is the member's bytes only, between two other members.
TEST_F(DataFileTest, ReadsBundleMembers) {
  const datapack::Bytes packed = datapack::pack("blocks.lua", SCRIPT, key);
  // The member starts at offset 100. Reading on to the end of pack.bin would add 100 bytes, which
  // is not a multiple of 16, so a reader that passes the member's end cannot decipher it.
  iotest::writeFile(path("pack.bin"), std::string(100, 'x') + std::string(packed.begin(), packed.end()) +
                                          std::string(100, 'y'));
  const std::string index = "pack.bin,scripts/blocks.lua,100," + std::to_string(packed.size()) + "\n";
  io::ByteArrayInputStream indexStream(index.data(), static_cast<int>(index.size()));
  io::FileBundle bundle;
  bundle.parseIndex(indexStream, dir.c_str());

  // Clears the static pointer when the test ends, also by an exception. It is declared after
  // bundle and so destroyed before it: the pointer does not outlive the bundle for later tests.
  struct Installed {
    explicit Installed(io::FileBundle* bundle) { io::FileInputStream::sm_fileBundle = bundle; }
    ~Installed() { io::FileInputStream::sm_fileBundle = nullptr; }
  } installed(&bundle);
  // The folder holds pack.bin but no scripts/blocks.lua, so the text can only come from the
  // bundle.
  EXPECT_EQ(SCRIPT, textOf(path("scripts/blocks.lua")));
}

TEST_F(DataFileTest, FilesThatDoNotDecipherAreNamedWithTheReason) {
  const datapack::Bytes good = datapack::pack("blocks.lua", SCRIPT, key);
  Bytes otherKey = key;
  // The last key byte turns from 1f to 9f, so the test also fails if that byte is ignored.
  otherKey[31] ^= 0x80;
  // Five bytes off a whole number of blocks leave 11 in the last one. An empty file is refused
  // too, since even an empty text enciphers to one padding block.
  const std::string cases[][2] = {
      {"wrong key", write("wrong-key.lua", datapack::pack("blocks.lua", SCRIPT, otherKey))},
      {"cut inside a block", write("cut.lua", datapack::Bytes(good.begin(), good.end() - 5))},
      {"empty", write("empty.lua", datapack::Bytes())},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c[1] + " does not decipher: it is damaged or made with another key", errorOf(c[1])) << c[0];
}

TEST_F(DataFileTest, BrokenArchivesGiveTheReadersMessages) {
  const datapack::Bytes archive = datapack::makeArchive({{"blocks.lua", SCRIPT}});
  // The short archive loses its 20 bytes before it is enciphered, unlike the cut file in the test
  // above: it deciphers well, and the error comes from the archive reader.
  const std::string cases[][3] = {
      {"not 7z", write("text.lua", enciphered(datapack::Bytes(SCRIPT.begin(), SCRIPT.end()))),
       "Error opening 7zip file. Error 17"},
      {"archive cut short",
       write("short.lua", enciphered(datapack::Bytes(archive.begin(), archive.end() - 20))),
       "Error opening 7zip file. Error 6"},
      {"no entry", write("none.lua", enciphered(datapack::makeArchive({}))),
       "Entry index out of bounds! (index: 0, size: 0)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c[2], errorOf(c[1])) << c[0];
}

TEST_F(DataFileTest, MissingFileIsAnIOException) {
  EXPECT_EQ("Failed to open " + path("missing.lua"),
            iotest::messageOf<io::IOException>([&] { DataFile::open(path("missing.lua").c_str(), key); }));
}

}  // namespace
