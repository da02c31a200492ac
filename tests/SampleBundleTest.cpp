/*
 * Checks a built bundle against the sample's sources: the test loads the bundle's settings file,
 * collects the Lua files from the source tree, then unpacks each one's counterpart in the bundle
 * with the content key from those settings and compares the contents. The bundle has to be built
 * before the test runs, since nothing here packs anything.
 */
#include "DataTestSupport.h"
#include "GameSettings.h"
#include "data_packer.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// The plain Lua sources the build packs: scripts/ at any depth, levels/ at the top only.
std::vector<fs::path> sampleSources() {
  const fs::path sample = VE_SAMPLE_DIR;
  std::vector<fs::path> sources;
  // The directory iterators throw on a folder that does not exist, so a missing folder is skipped
  // and adds no sources.
  if (fs::is_directory(sample / "scripts"))
    for (const auto& entry : fs::recursive_directory_iterator(sample / "scripts"))
      if (entry.is_regular_file() && entry.path().extension() == ".lua") sources.push_back(entry.path());
  if (fs::is_directory(sample / "levels"))
    for (const auto& entry : fs::directory_iterator(sample / "levels"))
      if (entry.is_regular_file() && entry.path().extension() == ".lua") sources.push_back(entry.path());
  return sources;
}

TEST(SampleBundleTest, EverySampleScriptIsPackedUnderTheBundlesSettings) {
  const std::string settingsFile = std::string(VE_BUNDLE_DIR) + "/" + GameSettings::FILE_NAME;
  // A fatal check, so that settings are not loaded, nor a key taken from them, when the bundle has
  // no settings file.
  ASSERT_TRUE(fs::is_regular_file(settingsFile));
  const GameSettings settings = GameSettings::load(settingsFile.c_str());

  for (const fs::path& source : sampleSources()) {
    // The path below the sample folder is kept whole, file name included: scripts/a/b.lua is
    // looked for at data_iphone/scripts/a/b.lua. The sources were listed from the same
    // VE_SAMPLE_DIR, so the prefix comes off by comparing path text alone.
    const fs::path packed =
        fs::path(VE_BUNDLE_DIR) / "data_iphone" / source.lexically_relative(VE_SAMPLE_DIR);
    // Names the file in a failure, which would otherwise show only the two contents; a mismatch
    // does not stop the loop, so later files are still compared.
    SCOPED_TRACE(packed.string());
    EXPECT_EQ(datatest::readFile(source.string()), datapack::unpack(packed.string(), settings.contentKey()));
  }
}

}  // namespace
