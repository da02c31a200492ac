#include "LMServerDataDecoder.h"

#include "LMAnalyticData.h"
#include "LMImageData.h"
#include "LMPlayerData.h"
#include "LMServerDataTypes.h"
#include "LMUIDescription.h"

#include <host/Json.h>

#include <type_traits>

using host::Dictionary;
using host::Value;

namespace {

[[noreturn]] void undecodable() {
  throw LMServerDataException("Unable to decode data");
}

// The envelope's parts, each read straight into its place: no dictionary is made for the envelope
// or for its "meta", whose members come here too.
class Envelope {
 public:
  Envelope() = default;
  // Its slots point into it.
  Envelope(const Envelope&) = delete;
  Envelope& operator=(const Envelope&) = delete;

  Value meta;  // an empty dictionary when "meta" was an object
  Value type;
  std::optional<Value> timestamp;
  Value internal;
  Value data;

  // Where the envelope's members go.
  const host::MemberSlots& members() const { return m_members; }

 private:
  Value m_other;  // any other member, read and let go
  const host::MemberSlots m_members = [this](std::string_view key) -> host::MemberSlot {
    if (key == "meta") {
      // A repeated "meta" stands alone, as its last value would in a dictionary.
      type = Value();
      timestamp.reset();
      return {&meta, &m_metaMembers};
    }
    if (key == "data") return {&data};
    if (key == "internal") return {&internal};
    return {&m_other};
  };
  const host::MemberSlots m_metaMembers = [this](std::string_view key) -> host::MemberSlot {
    if (key == "type") return {&type};
    if (key == "timestamp") return {&timestamp.emplace()};
    return {&m_other};
  };
};

// A part of the envelope: null when absent, a dictionary otherwise.
Dictionary* envelopePart(Value& part) {
  if (part.isNull()) return nullptr;
  if (!part.dictionary()) undecodable();
  return part.dictionary();
}

// A number of the envelope, when there is one; a value of another kind is no envelope.
const Value* envelopeNumber(const Value* number) {
  if (number && !number->isNumber()) undecodable();
  return number;
}

const Value* envelopeNumber(const Dictionary& part, std::string_view key) {
  auto found = part.find(key);
  return envelopeNumber(found == part.end() ? nullptr : &found->second);
}

// A new object of the kind, stamped timeStamp: made with the stamp where the kind has a constructor
// for it (pages, fetched and decoded all the time, and the plain kinds), so that the clock is not
// read for a stamp that is overwritten at once; stamped after it is made otherwise.
template <class Kind>
std::shared_ptr<LMAbstractServerData> stamped(host::Date timeStamp) {
  if constexpr (std::is_constructible_v<Kind, host::Date>) {
    return std::make_shared<Kind>(timeStamp);
  } else {
    auto object = std::make_shared<Kind>();
    object->set_timeStamp(timeStamp);
    return object;
  }
}

// Null for a type that is not in the table.
std::shared_ptr<LMAbstractServerData> newObjectOfType(int32_t type, host::Date timeStamp) {
  switch (type) {
    case LMAbstractServerData::ANALYTIC:
      return stamped<LMAnalyticData>(timeStamp);
    case LMAbstractServerData::UI_DESCRIPTION:
      return stamped<LMUIDescription>(timeStamp);
    case LMAbstractServerData::IMAGE:
      return stamped<LMImageData>(timeStamp);
    case LMAbstractServerData::DEVICE_TOKEN:
      return stamped<LMDeviceToken>(timeStamp);
    case LMAbstractServerData::NULL_POST:
      return stamped<LMNullPost>(timeStamp);
    case LMAbstractServerData::LEADERBOARD:
      return stamped<LMLeaderboardData>(timeStamp);
    case LMAbstractServerData::GAME_CENTER_LEADERBOARD:
      return stamped<LMGameCenterLeaderboardData>(timeStamp);
    case LMAbstractServerData::GAME_CENTER_ACHIEVEMENT:
      return stamped<LMGameCenterAchievementData>(timeStamp);
    case LMAbstractServerData::PLAYER_DATA:
      return stamped<LMPlayerData>(timeStamp);
    case LMAbstractServerData::ACHIEVEMENT:
      return stamped<LMAchievementData>(timeStamp);
    case LMAbstractServerData::AFFILIATE:
      return stamped<LMAffiliateData>(timeStamp);
    default:
      return nullptr;
  }
}

}  // namespace

LMServerDataPtr LMServerDataDecoder::serverDataFromJSONData(std::string_view json) {
  if (json.empty()) throw LMServerDataException("No data supplied to initFromJSONData");
  if (json.size() > LMAbstractServerData::MAX_JSON_SIZE) undecodable();
  Envelope envelope;
  if (!host::parseJsonMembers(json, envelope.members())) undecodable();

  if (!envelopePart(envelope.meta)) return nullptr;
  const Value& type = envelope.type;
  if (!type.isNull() && !type.string()) undecodable();
  const std::string_view typeName = type.string() ? std::string_view(*type.string()) : std::string_view();
  const int32_t dataType = LMAbstractServerData::dataTypeFromString(typeName);
  if (dataType < 0) return nullptr;  // an unknown type, whatever its time stamp
  const Value* stamp = envelopeNumber(envelope.timestamp ? &*envelope.timestamp : nullptr);
  std::shared_ptr<LMAbstractServerData> object =
      newObjectOfType(dataType, host::Date{stamp ? stamp->doubleValue() : 0});

  if (const Dictionary* internal = envelopePart(envelope.internal)) {
    if (internal->count("url")) {
      const std::string* url = internal->at("url").string();
      if (!url) undecodable();
      object->set_url(*url);
    }
    if (const Value* priority = envelopeNumber(*internal, "pri"))
      object->set_fetchPriority(int32_t(priority->integerValue()));
    if (const Value* noCache = envelopeNumber(*internal, "nocache"))
      object->set_doNotCacheOverride(noCache->boolValue());
  }

  // The decoded envelope is this function's own: its data part moves into the object.
  Dictionary* data = envelopePart(envelope.data);
  object->set_mainDataDictionary(data ? std::optional<Dictionary>(std::move(*data)) : std::nullopt);
  return object;
}

LMServerDataPtr LMServerDataDecoder::initWithCoder(const Dictionary& archive, const LMImageDecoding& images) {
  const Value& envelope = Value::lookup(archive, LMAbstractServerData::ARCHIVE_KEY);
  const Value& image = Value::lookup(archive, LMAbstractServerData::ARCHIVE_IMAGE_KEY);
  std::shared_ptr<LMAbstractServerData> decoded;
  try {
    if (envelope.string()) decoded = serverDataFromJSONData(*envelope.string());
  } catch (const LMServerDataException&) {
  }
  if (!decoded) return std::make_shared<LMAbstractServerData>();
  if (image.data() && decoded->_dataType() == LMAbstractServerData::IMAGE)
    decoded->set_image(images.decode(*image.data()));
  return decoded;
}

LMServerDataPtr LMServerDataDecoder::serverDataFromUpdatedData(LMAbstractServerData& data,
                                                               const LMImageDecoding& images) {
  if (auto* image = dynamic_cast<LMImageData*>(&data)) {
    image->convertToImageDataIfAble(images);
    return image->shared_from_this();
  }
  const host::Data& bytes = data._receivedData();
  try {
    LMServerDataPtr updated =
        serverDataFromJSONData(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (updated) {
      updated->set_url(data._url());
      return updated;
    }
  } catch (const LMServerDataException&) {
  }
  return data.shared_from_this();
}
