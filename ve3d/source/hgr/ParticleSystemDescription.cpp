/*
 * Turns the text of a particle description into typed fields and rejects values the simulation
 * could not work with. read() takes in the whole stream, and readProperties() then sends each key
 * to the getter or overload for its type. NumberSequence supplies the numbers of vectors and
 * domains and lets short lists stand for longer ones. check() has to follow read(), because counts
 * and rates out of range get through the reading. Failures found here are thrown as
 * io::IOException.
 */
#include <hgr/ParticleSystemDescription.h>

#include <io/IOException.h>
#include <io/InputStream.h>
#include <io/PropertyParser.h>
#include <lang/Character.h>
#include <lang/Float.h>
#include <lang/Format.h>
#include <lang/TempBuffer.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace hgr {

using lang::Format;
using lang::String;

namespace {

// Inclusive, in frames per second; the message in check() spells out the same 100, so the two must
// change together.
const int MAX_FRAME_RATE = 100;

// Being noreturn, it lets callers go on to use values that are set only on success.
[[noreturn]] void fail(const Format& message) {
  lang::throwError(io::IOException(message));
}

// The pattern receives the key as {0} and the parser's name, which read() takes from the stream,
// as {1}.
[[noreturn]] void failKey(const char* pattern, const char* key, const io::PropertyParser& parser) {
  fail(Format(pattern, key, parser.name()));
}

bool isDigit(char c) {
  // Where char is signed, bytes above 127 are negative; the cast passes them on as 128 to 255.
  return lang::Character::isDigit(static_cast<unsigned char>(c));
}

// An optional sign, then a digit or a point followed by one.
bool startsNumber(const char* s) {
  if (*s == '+' || *s == '-') ++s;
  // Accepts "-5" and "+.5" but not "-" or "." alone. The second byte is looked at only after a
  // point, so the test cannot run past the terminator.
  return isDigit(*s) || (*s == '.' && isDigit(s[1]));
}

// The numbers of a value, read one after another with lang::Float::parse. Once the text is used
// up, every further number repeats the last one read (0 when there was none).
class NumberSequence {
 public:
  // Keeps only a pointer, so the text must outlive the sequence.
  explicit NumberSequence(const char* text) : m_position(text), m_last(0.0f) {}

  // False when the text at the position holds no number.
  bool next(float* value) {
    while (lang::Character::isWhitespace(static_cast<unsigned char>(*m_position))) ++m_position;
    // At the terminator nothing is parsed and m_last keeps its value, which is how the last number
    // repeats.
    if (*m_position != 0) {
      if (!startsNumber(m_position)) return false;
      int error = 0;
      const char* end = m_position;
      m_last = lang::Float::parse(m_position, &end, &error);
      if (error != 0) return false;
      // Without the extra step, the last digit would be read again as a number: "1 25" would give
      // 1, 25 and then 5.
      m_position = endsText(end) ? end + 1 : end;
    }
    *value = m_last;
    return true;
  }

 private:
  const char* m_position;
  float m_last;

  // The scan leaves its end on a number's last byte when the number ends the text.
  static bool endsText(const char* end) { return *end != 0 && end[1] == 0 && (isDigit(*end) || *end == '.'); }
};

// The domains a sprite can stand still with: a constant 0.
bool isConstantZero(const math::Domain& domain) {
  // The type is tested first, so parameter 0 is read only as the constant's value. A RANGE from 0
  // to 0 still counts as in use.
  return domain.type() == math::Domain::CONSTANT && domain.parameter(0) == 0.0f;
}

bool isSquareOfInteger(int count) {
  if (count < 1) return false;
  // Rounds to the nearest whole root, and the integer product below then decides: for 15 the root
  // is 4, and 16 is not 15, so it fails.
  const auto root = static_cast<uint32_t>(std::sqrt(static_cast<float>(count)) + 0.5f);
  return static_cast<uint64_t>(root) * root == static_cast<uint64_t>(count);
}

// Finds the value's place in the keyword list and stores it as the enum value, so the list must
// follow the enum's order from 0. The match is exact, case included: "oldest" does not pass for
// "OLDEST".
template <class Enum, int N>
void readKeyword(const io::PropertyParser& parser, Enum& value, const char* key,
                 const char* const (&keywords)[N], const char* message) {
  const char* text = parser.getString(key);
  for (int i = 0; text && i < N; ++i) {
    if (std::strcmp(text, keywords[i]) == 0) {
      value = static_cast<Enum>(i);
      return;
    }
  }
  // Reached for a missing key as well as an unknown word; the value just past the keywords is
  // stored before the throw.
  value = static_cast<Enum>(N);
  failKey(message, key, parser);
}

}  // namespace

void ParticleSystem::Description::read(io::InputStream* in) {
  const int size = in->available();
  // One byte more than the stream offers, for the terminator the parser's string needs.
  lang::ByteTempBuffer buffer(size + 1);
  char* text = reinterpret_cast<char*>(buffer.data());
  // A short read counts as a failure, so a description cut off midway is never parsed.
  if (in->read(text, size) != size) fail(Format("Failed to read particle system {0}", in->toString()));
  text[size] = 0;
  io::PropertyParser parser(String(text), in->toString());
  readProperties(parser);
}

// The order decides which failure is reported first.
void ParticleSystem::Description::readProperties(io::PropertyParser& parser) {
  systemMaxEmissions = parser.getInt("systemmaxemissions");
  read(parser, systemRate, "systemrate");
  read(parser, systemStopTime, "systemstoptime");
  read(parser, systemLifeTime, "systemlifetime");
  emissionMaxParticles = parser.getInt("emissionmaxparticles");
  read(parser, emissionRate, "emissionrate");
  read(parser, emissionStopTime, "emissionstoptime");
  read(parser, emissionLifeTime, "emissionlifetime");
  read(parser, emissionPosition, "emissionposition");
  // An optional key: hasKey() is asked first, and an absent key means false.
  particleAlignedToUserNormal =
      parser.hasKey("particlealignedtousernormal") && parser.getBoolean("particlealignedtousernormal");
  // Defaults to world up; restart() builds the user basis from this normal.
  readOpt(parser, particleUserNormal, "particleusernormal", math::float3(0.0f, 1.0f, 0.0f));
  read(parser, particleLifeTime, "particlelifetime");
  read(parser, particleStartVelocity, "particlestartvelocity");
  read(parser, particleStartPosition, "particlestartposition");
  read(parser, particleStartSize, "particlestartsize");
  read(parser, particleEndSize, "particleendsize");
  read(parser, particleStartAlpha, "particlestartalpha");
  read(parser, particleEndAlpha, "particleendalpha");
  read(parser, particleStartColor, "particlestartcolor");
  read(parser, particleEndColor, "particleendcolor");
  read(parser, particleSpriteElasticity, "particlespriteelasticity");
  read(parser, particleSpriteRotation, "particlespriterotation");
  read(parser, particleSpriteStartRotationSpeed, "particlespritestartrotationspeed");
  read(parser, particleSpriteEndRotationSpeed, "particlespriteendrotationspeed");
  gravity = parser.getFloat("gravity");
  read(parser, wind, "wind");
  textureFrameRate = parser.getFloat("textureframerate");
  textureFrames = parser.getInt("textureframes");
  read(parser, textureAnimation, "textureanimation");
  read(parser, textureView, "textureview");
  read(parser, emissionLimitKill, "emissionlimitkill");
  read(parser, systemLimitKill, "systemlimitkill");
  particleUpdateAlways = parser.getBoolean("particleupdatealways");
  read(parser, textureName, "texturename");
  read(parser, shaderName, "shadername");
}

void ParticleSystem::Description::read(io::PropertyParser& parser, math::float3& value, const char* key) {
  const char* text = parser.getString(key);
  // "1" gives (1, 1, 1), "1 2" gives (1, 2, 2) and an empty value gives (0, 0, 0); a missing key
  // fails.
  NumberSequence numbers(text ? text : "");
  if (!text || !numbers.next(&value.x) || !numbers.next(&value.y) || !numbers.next(&value.z))
    failKey("Failed to parse 3-vector {0} in file {1}", key, parser);
}

void ParticleSystem::Description::readOpt(io::PropertyParser& parser, math::float3& value, const char* key,
                                          const math::float3& absent) {
  // Only absence brings in the default; a key that is present but unreadable still fails.
  if (parser.hasKey(key)) {
    read(parser, value, key);
  } else {
    value = absent;
  }
}

void ParticleSystem::Description::read(io::PropertyParser& parser, math::Domain& value, const char* key) {
  const char* text = parser.getString(key);
  char word[256];
  const char* rest = text;
  // The first word names the type, and rest is left behind it for the numbers.
  if (!text || String::scanString(text, word, sizeof(word), &rest) == 0)
    failKey("Failed to value domain type string from variable {0} in file {1}", key, parser);
  // Upper-casing lets domain names be written in any case, unlike the keywords of readKeyword().
  const math::Domain::DomainType type = math::Domain::toDomainType(String(word).toUpperCase().c_str());
  if (type == math::Domain::DOMAINTYPE_COUNT)
    failKey("Invalid value domain type string in variable {0} in file {1}", key, parser);
  value.setType(type);
  NumberSequence numbers(rest);
  // The type decides how many numbers are taken. With three parameters, "1 2" sets 1, 2 and 2;
  // numbers beyond the count are not read.
  for (int i = 0; i < math::Domain::getParameterCount(type); ++i) {
    float parameter;
    if (!numbers.next(&parameter)) failKey("Failed to parse value domain {0} in file {1}", key, parser);
    value.setParameter(i, parameter);
  }
}

void ParticleSystem::Description::read(io::PropertyParser& parser, KillType& value, const char* key) {
  // Listed in the order of the enum, since the index becomes the value; the same holds for the two
  // lists below.
  static const char* const KEYWORDS[] = {"NONE", "OLDEST", "RANDOM"};
  readKeyword(parser, value, key, KEYWORDS, "Failed to read KillType {0} from {1}");
}

void ParticleSystem::Description::read(io::PropertyParser& parser, ViewType& value, const char* key) {
  static const char* const KEYWORDS[] = {"CAMERAUP", "WORLDUP"};
  readKeyword(parser, value, key, KEYWORDS, "Failed to read ViewType {0} from {1}");
}

void ParticleSystem::Description::read(io::PropertyParser& parser, AnimationType& value, const char* key) {
  static const char* const KEYWORDS[] = {"LOOP", "LIFE", "RANDOM"};
  readKeyword(parser, value, key, KEYWORDS, "Failed to read AnimationType {0} from {1}");
}

void ParticleSystem::Description::read(io::PropertyParser& parser, String& value, const char* key) {
  const char* text = parser.getString(key);
  // Only a missing value fails here; an empty string is accepted.
  if (!text) failKey("Failed to read string {0} from {1}", key, parser);
  value = text;
}

void ParticleSystem::Description::check(const String& name) const {
  // These counts size the emission list and each particle list, so the upper bound limits the
  // memory reserved. The lower bound of 1 means that replacing an old entry in a full list always
  // finds one.
  if (systemMaxEmissions < 1 || systemMaxEmissions > MAX_COUNT)
    fail(Format("Invalid value in \"{0}\": SystemMaxEmissions={1} (out-of-range, max is {2})", name,
                systemMaxEmissions, MAX_COUNT));
  if (systemLimitKill == KILL_INVALID)
    fail(Format("Invalid value  in \"{0}\": systemLimitKill invalid", name));
  if (emissionMaxParticles < 1 || emissionMaxParticles > MAX_COUNT)
    fail(Format("Invalid value in \"{0}\": MaxParticles={1} (out-of-range, max is {2})", name,
                emissionMaxParticles, MAX_COUNT));
  if (emissionLimitKill == KILL_INVALID)
    fail(Format("Invalid value  in \"{0}\": emissionLimitKill invalid", name));
  // Any elasticity domain other than a constant 0 counts as in use, even if its samples happen to
  // be 0.
  if (elasticityInUse() && spriteRotationInUse())
    fail(Format("Invalid combination in \"{0}\": Sprite rotation and elasticity are mutually exclusive",
                name));
  if (elasticityInUse() && particleAlignedToUserNormal)
    fail(Format(
        "Invalid combination in \"{0}\": particleAlignedToUserNormal and elasticity are mutually exclusive",
        name));
  // Written so that a rate that is not a number fails too.
  if (!(textureFrameRate >= 0.0f && textureFrameRate <= MAX_FRAME_RATE))
    fail(Format("Invalid value in \"{0}\": textureFrameRate={1} (out-of-range 0-100)", name,
                textureFrameRate));
  // The frame grid needs a whole root: 8 frames would give 2 per row, and frame 7 would land in
  // row 3 at offset 1.5, outside the texture. It also guarantees at least one frame for the
  // animation to choose from.
  if (!isSquareOfInteger(textureFrames))
    fail(Format("Invalid value in \"{0}\": TextureFrames={1} (not square of integer)", name, textureFrames));
  if (textureAnimation == ANIMATION_INVALID)
    fail(Format("Invalid value  in \"{0}\": textureAnimation invalid", name));
  if (textureView == VIEW_INVALID) fail(Format("Invalid value  in \"{0}\": particleView invalid", name));
}

// The sprite turns unless both its angle and its start rotation speed are a constant 0.
bool ParticleSystem::Description::spriteRotationInUse() const {
  return !isConstantZero(particleSpriteRotation) || !isConstantZero(particleSpriteStartRotationSpeed);
}

bool ParticleSystem::Description::elasticityInUse() const {
  return !isConstantZero(particleSpriteElasticity);
}

}  // namespace hgr
