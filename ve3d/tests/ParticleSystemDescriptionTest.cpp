/*
 * Feeds key=value texts to a particle system's Description and pins down both what it stores and
 * the exact message of each failure. Tests get a complete, valid text from descriptionText() and
 * change single keys, so that a failure can only come from the changed key. Two stages are kept
 * apart: read() parses the text and fails on missing or malformed values, while check() judges
 * ranges and combinations of values that were read without trouble. failureOf() turns a failure
 * into its message, with an empty string for none.
 */
#include "ParticleTestSupport.h"

#include <hgr/ParticleSystemDescription.h>
#include <io/ByteArrayInputStream.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using particletest::ABSENT;
using particletest::descriptionText;
using particletest::failureOf;

using Description = hgr::ParticleSystem::Description;
using hgr::ParticleSystem;
using math::Domain;

void readInto(Description& description, const std::string& text) {
  io::ByteArrayInputStream in(text.data(), static_cast<int>(text.size()));
  // The stream's name is what the failure messages give as the file, so the expected texts below
  // depend on it.
  in.setName("fx.txt");
  description.read(&in);
}

std::string readFailure(const std::map<std::string, std::string>& changes, const std::string& tail = "") {
  Description description;
  // The tail goes in as raw text after the keys, for input whose place at the very end matters.
  return failureOf([&] { readInto(description, descriptionText(changes, tail)); });
}

struct DomainValue {
  Domain::DomainType type;
  std::vector<float> parameters;
};

DomainValue domainOf(const std::string& text) {
  Description description;
  readInto(description, descriptionText({{"emissionposition", text}}));
  DomainValue value{description.emissionPosition.type(), {}};
  // Only as many parameters as the type has are read back: none for NONE, one for CONSTANT, two
  // for RANGE, three for POINT and six for BOX. The expected lists therefore check the count as
  // well as the values.
  for (int i = 0; i < Domain::getParameterCount(value.type); ++i)
    value.parameters.push_back(description.emissionPosition.parameter(i));
  return value;
}

math::float3 windOf(const std::string& text) {
  Description description;
  readInto(description, descriptionText({{"wind", text}}));
  return description.wind;
}

TEST(ParticleSystemDescriptionTest, ReadsEveryKey) {
  Description description;
  readInto(description, descriptionText());
  EXPECT_EQ(description.systemMaxEmissions, 4);
  EXPECT_EQ(description.emissionMaxParticles, 16);
  EXPECT_EQ(description.systemStopTime.type(), Domain::RANGE);
  EXPECT_EQ(description.systemStopTime.parameter(1), 2.0f);
  EXPECT_EQ(description.particleStartVelocity.type(), Domain::SPHERE);
  EXPECT_EQ(description.particleStartVelocity.parameter(1), 0.5f);
  EXPECT_EQ(description.particleSpriteEndRotationSpeed.parameter(0), -1.0f);
  EXPECT_EQ(description.particleStartPosition.type(), Domain::NONE);
  EXPECT_FLOAT_EQ(description.gravity, -9.5f);
  EXPECT_EQ(description.wind, math::float3(1, 0, -2));
  EXPECT_EQ(description.textureFrameRate, 10.0f);
  EXPECT_EQ(description.textureFrames, 4);
  EXPECT_EQ(description.textureAnimation, ParticleSystem::ANIMATION_LOOP);
  EXPECT_EQ(description.textureView, ParticleSystem::VIEW_WORLDUP);
  EXPECT_EQ(description.emissionLimitKill, ParticleSystem::KILL_NONE);
  EXPECT_EQ(description.systemLimitKill, ParticleSystem::KILL_OLDEST);
  EXPECT_TRUE(description.particleUpdateAlways);
  EXPECT_EQ(description.textureName, "sparks/spark.png");
  EXPECT_EQ(description.shaderName, "particle-add");
  // The two optional keys are absent.
  EXPECT_FALSE(description.particleAlignedToUserNormal);
  EXPECT_EQ(description.particleUserNormal, math::float3(0, 1, 0));
  // The unchanged text must also pass check(), or the tests that expect a particular message from
  // a single change could meet another one first.
  EXPECT_EQ(failureOf([&] { description.check("fx.txt"); }), "");
}

TEST(ParticleSystemDescriptionTest, ReadsTheOptionalKeysAndKeysInAnyCase) {
  Description description;
  // The map tells upper from lower case, so the mixed-case key would stand beside the default one.
  // Marking the lower-case key ABSENT leaves 9 as the only value for it.
  readInto(description, descriptionText({{"particlealignedtousernormal", "yes"},
                                         {"particleusernormal", "0 0 1"},
                                         {"SystemMaxEmissions", "9"},
                                         {"systemmaxemissions", ABSENT}}));
  EXPECT_TRUE(description.particleAlignedToUserNormal);
  EXPECT_EQ(description.particleUserNormal, math::float3(0, 0, 1));
  EXPECT_EQ(description.systemMaxEmissions, 9);
}

TEST(ParticleSystemDescriptionTest, DomainTypeInAnyCaseAndMissingNumbersRepeatTheLastOne) {
  struct Case {
    const char* text;
    Domain::DomainType type;
    std::vector<float> parameters;
  };
  // BOX takes six numbers, so "1 2 3" is filled up with 3, and a CONSTANT without a number becomes
  // 0. Reading stops once the type has its numbers: RANGE ignores the words after its second one,
  // and NONE does not look at the 7. The values are exact in binary, so they can be compared with
  // ==.
  for (const Case& c : std::vector<Case>{
           {"constant 5", Domain::CONSTANT, {5}},
           {"CONSTANT 5", Domain::CONSTANT, {5}},
           {"CONSTANT", Domain::CONSTANT, {0}},
           {"BOX 1 2 3", Domain::BOX, {1, 2, 3, 3, 3, 3}},
           {"Range 12", Domain::RANGE, {12, 12}},
           {"RANGE 1.5   -.25 and more text", Domain::RANGE, {1.5f, -0.25f}},
           {"point 1e2 2", Domain::POINT, {100, 2, 2}},
           {"NONE 7", Domain::NONE, {}},
       }) {
    DomainValue value = domainOf(c.text);
    EXPECT_EQ(value.type, c.type) << c.text;
    EXPECT_EQ(value.parameters, c.parameters) << c.text;
  }
}

TEST(ParticleSystemDescriptionTest, VectorsRepeatTheLastNumber) {
  EXPECT_EQ(windOf("1 2"), math::float3(1, 2, 2));
  EXPECT_EQ(windOf("7"), math::float3(7, 7, 7));
  // Guards against splitting digits: 17 must be one number repeated, not 1 followed by 7.
  EXPECT_EQ(windOf("17"), math::float3(17, 17, 17));
  EXPECT_EQ(windOf(""), math::float3(0, 0, 0));
  // A sign is allowed on each number, and a fourth number is ignored instead of failing.
  EXPECT_EQ(windOf("-1 +2 3 4"), math::float3(-1, 2, 3));
}

TEST(ParticleSystemDescriptionTest, ReadFailuresNameTheKeyAndTheFile) {
  struct Case {
    const char* key;
    const char* value;
    const char* message;
  };
  // Text that is not a number fails only where a number is still wanted, as with the z in "BOX 1 2
  // z", whose box has three to go. Keywords such as kill types must match in full and in upper
  // case, so "oldest" and "LOOP LIFE" fail, unlike domain types, which may be in any case. A
  // number that parses but is not whole, such as 4.5, has a message of its own.
  for (const Case& c : std::vector<Case>{
           {"systemrate", "CONSTANT x", "Failed to parse value domain systemrate in file fx.txt"},
           {"systemrate", "RANGE 1 .x", "Failed to parse value domain systemrate in file fx.txt"},
           {"systemrate", "BOX 1 2 z", "Failed to parse value domain systemrate in file fx.txt"},
           {"systemrate", "CONSTANT5",
            "Invalid value domain type string in variable systemrate in file fx.txt"},
           {"systemrate", ABSENT,
            "Failed to value domain type string from variable systemrate in file fx.txt"},
           {"wind", "1 x 2", "Failed to parse 3-vector wind in file fx.txt"},
           {"wind", "1x", "Failed to parse 3-vector wind in file fx.txt"},
           {"wind", ABSENT, "Failed to parse 3-vector wind in file fx.txt"},
           {"particleusernormal", "up", "Failed to parse 3-vector particleusernormal in file fx.txt"},
           {"emissionlimitkill", "oldest", "Failed to read KillType emissionlimitkill from fx.txt"},
           {"systemlimitkill", ABSENT, "Failed to read KillType systemlimitkill from fx.txt"},
           {"textureview", "CAMERA", "Failed to read ViewType textureview from fx.txt"},
           {"textureanimation", "LOOP LIFE", "Failed to read AnimationType textureanimation from fx.txt"},
           {"texturename", ABSENT, "Failed to read string texturename from fx.txt"},
           {"shadername", ABSENT, "Failed to read string shadername from fx.txt"},
           {"systemmaxemissions", "4.5",
            "Failed to parse integer systemmaxemissions from \"fx.txt\" (number is not integer)"},
           {"emissionmaxparticles", ABSENT,
            "Failed to parse number, no key emissionmaxparticles in \"fx.txt\""},
           {"gravity", "1ex", "Failed to parse number gravity from \"fx.txt\""},
           {"particlealignedtousernormal", "maybe",
            "Failed to parse boolean particlealignedtousernormal from \"fx.txt\""},
           {"particleupdatealways", ABSENT,
            "Failed to parse boolean, no key particleupdatealways in \"fx.txt\""},
       }) {
    EXPECT_EQ(readFailure({{c.key, c.value}}), c.message) << c.key << "=" << c.value;
  }
  // An empty value, last in the text so that the value does not run on into the next line.
  EXPECT_EQ(readFailure({{"systemrate", ABSENT}}, "systemrate=  "),
            "Failed to value domain type string from variable systemrate in file fx.txt");
}

TEST(ParticleSystemDescriptionTest, UnknownKeywordStoresTheInvalidValue) {
  // Declared outside the lambda so that it outlives the failure and its half-read state can be
  // examined.
  Description description;
  EXPECT_NE(failureOf([&] {
              readInto(description, descriptionText({{"emissionlimitkill", "oldest"}}));
            }),
            "");
  // The invalid value replaces what the field held before, and check() rejects it, so a caller
  // that carries on after a failed read is still stopped there.
  EXPECT_EQ(description.emissionLimitKill, ParticleSystem::KILL_INVALID);
  // Keys read before the failure keep their values.
  EXPECT_EQ(description.textureView, ParticleSystem::VIEW_WORLDUP);
}

// A stream that promises more bytes than it delivers.
class ShortStream : public io::InputStream {
 public:
  // Reports one byte for any request and leaves the buffer untouched, while available() promises
  // ten. Requests for the rest would each get one more byte, so the shortfall shows only when the
  // result of a single read is compared with the size asked for.
  int read(void*, int size) override { return size > 0 ? 1 : 0; }
  bool seek(int, SeekMode) override { return false; }
  int available() const override { return 10; }
  // This is the name that the failure message carries.
  lang::String toString() const override { return "short.txt"; }
};

TEST(ParticleSystemDescriptionTest, ShortReadFails) {
  Description description;
  ShortStream in;
  EXPECT_EQ(failureOf([&] { description.read(&in); }), "Failed to read particle system short.txt");
}

std::string checkFailure(const std::map<std::string, std::string>& changes,
                         const std::function<void(Description&)>& adjust = nullptr) {
  Description description;
  // Reading stays outside failureOf(), so a text that cannot be read fails the test instead of
  // passing for a result of check().
  readInto(description, descriptionText(changes));
  // Changes the description after reading, for values that no text can produce because read()
  // fails on them.
  if (adjust) adjust(description);
  return failureOf([&] { description.check("fx.txt"); });
}

TEST(ParticleSystemDescriptionTest, CheckAcceptsTheLimits) {
  // Both ends of each range are allowed, as are the squares 1, 16 and 25. Elasticity passes
  // although the default text has an end rotation speed of -1, so that key is not part of the
  // conflict. Rotation and alignment to the normal may be combined, since each excludes only
  // elasticity.
  for (const std::map<std::string, std::string>& changes : std::vector<std::map<std::string, std::string>>{
           {{"systemmaxemissions", "10922"}, {"emissionmaxparticles", "10922"}},
           {{"systemmaxemissions", "1"}, {"emissionmaxparticles", "1"}},
           {{"textureframerate", "100"}},
           {{"textureframerate", "0"}},
           {{"textureframes", "1"}},
           {{"textureframes", "16"}},
           {{"textureframes", "25"}},
           {{"particlespriteelasticity", "CONSTANT 0.5"}},
           {{"particlespriterotation", "RANGE 0 1"}, {"particlealignedtousernormal", "true"}},
       }) {
    EXPECT_EQ(checkFailure(changes), "") << changes.begin()->first << "=" << changes.begin()->second;
  }
}

TEST(ParticleSystemDescriptionTest, CheckRejectsOutOfRangeValuesWithTheirMessages) {
  struct Case {
    std::map<std::string, std::string> changes;
    const char* message;
  };
  const std::string elastic = "CONSTANT 0.5";
  // The second case breaks two rules and expects the message of the first, which fixes the order
  // of the checks. "RANGE 0 0" counts as rotation although it can only yield 0. The rate 1e999 is
  // read as infinity and is left for check() to reject. The largest int lies between 46340 and
  // 46341 squared, and the latter no longer fits an int, so a search for the root must not
  // overflow there. Values are printed with six significant digits, hence 2.14748e+09.
  for (const Case& c : std::vector<Case>{
           {{{"systemmaxemissions", "10923"}},
            "Invalid value in \"fx.txt\": SystemMaxEmissions=10923 (out-of-range, max is 10922)"},
           {{{"systemmaxemissions", "0"}, {"textureframes", "12"}},
            "Invalid value in \"fx.txt\": SystemMaxEmissions=0 (out-of-range, max is 10922)"},
           {{{"emissionmaxparticles", "-1"}},
            "Invalid value in \"fx.txt\": MaxParticles=-1 (out-of-range, max is 10922)"},
           {{{"emissionmaxparticles", "10923"}},
            "Invalid value in \"fx.txt\": MaxParticles=10923 (out-of-range, max is 10922)"},
           {{{"particlespriteelasticity", elastic}, {"particlespritestartrotationspeed", "RANGE 0 0"}},
            "Invalid combination in \"fx.txt\": Sprite rotation and elasticity are mutually exclusive"},
           {{{"particlespriteelasticity", elastic}, {"particlespriterotation", "CONSTANT 0.1"}},
            "Invalid combination in \"fx.txt\": Sprite rotation and elasticity are mutually exclusive"},
           {{{"particlespriteelasticity", elastic}, {"particlealignedtousernormal", "true"}},
            "Invalid combination in \"fx.txt\": particleAlignedToUserNormal and elasticity are mutually "
            "exclusive"},
           {{{"textureframerate", "100.5"}},
            "Invalid value in \"fx.txt\": textureFrameRate=100.5 (out-of-range 0-100)"},
           {{{"textureframerate", "-0.1"}},
            "Invalid value in \"fx.txt\": textureFrameRate=-0.1 (out-of-range 0-100)"},
           {{{"textureframerate", "1e999"}},
            "Invalid value in \"fx.txt\": textureFrameRate=inf (out-of-range 0-100)"},
           {{{"textureframes", "12"}},
            "Invalid value in \"fx.txt\": TextureFrames=12 (not square of integer)"},
           {{{"textureframes", "2"}}, "Invalid value in \"fx.txt\": TextureFrames=2 (not square of integer)"},
           {{{"textureframes", "0"}}, "Invalid value in \"fx.txt\": TextureFrames=0 (not square of integer)"},
           {{{"textureframes", "-4"}},
            "Invalid value in \"fx.txt\": TextureFrames=-4 (not square of integer)"},
           {{{"textureframes", "2147483647"}},
            "Invalid value in \"fx.txt\": TextureFrames=2.14748e+09 (not square of integer)"},
       }) {
    EXPECT_EQ(checkFailure(c.changes), c.message) << c.message;
  }
}

TEST(ParticleSystemDescriptionTest, CheckRejectsInvalidEnumerations) {
  // Set directly, as read() never returns normally with an invalid keyword. The messages are
  // compared letter for letter, including the two spaces after "value" and the name particleView
  // for textureView.
  EXPECT_EQ(checkFailure({}, [](Description& d) { d.systemLimitKill = ParticleSystem::KILL_INVALID; }),
            "Invalid value  in \"fx.txt\": systemLimitKill invalid");
  EXPECT_EQ(checkFailure({}, [](Description& d) { d.emissionLimitKill = ParticleSystem::KILL_INVALID; }),
            "Invalid value  in \"fx.txt\": emissionLimitKill invalid");
  EXPECT_EQ(checkFailure({}, [](Description& d) { d.textureAnimation = ParticleSystem::ANIMATION_INVALID; }),
            "Invalid value  in \"fx.txt\": textureAnimation invalid");
  EXPECT_EQ(checkFailure({}, [](Description& d) { d.textureView = ParticleSystem::VIEW_INVALID; }),
            "Invalid value  in \"fx.txt\": particleView invalid");
  // A description never read fails on its first rule.
  EXPECT_EQ(failureOf([] { Description().check("new"); }),
            "Invalid value in \"new\": SystemMaxEmissions=0 (out-of-range, max is 10922)");
}

}  // namespace
