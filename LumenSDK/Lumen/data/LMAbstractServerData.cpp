/*
 * Turns a server data object into its JSON envelope and its archive form, and gives access to its
 * payload. The archive form wraps the envelope made with the internal part. An unset payload is
 * kept apart from an empty one: the envelope then has no "data", dataValue answers null, and
 * ensureMainDataDictionary installs an empty dictionary. Renames of listed objects add to one
 * count shared by the whole process.
 */
#include "LMAbstractServerData.h"

#include <host/Clock.h>
#include <host/Json.h>

#include <atomic>
#include <mutex>
#include <string_view>

using host::Dictionary;
using host::Value;

namespace {

// By data type: the first is unused, so that the type number indexes the table.
constexpr std::string_view TYPE_NAMES[] = {{},
                                           "analytic",
                                           "uidesc",
                                           "image",
                                           "token",
                                           "nullpost",
                                           "leaderboard",
                                           "gkleaderboard",
                                           "gkachievement",
                                           "playerdata",
                                           "achievement",
                                           "affiliate"};
// 12 entries, so the types run from 1 to 11; a new DataType needs its name at the matching
// position.
const int32_t TYPE_COUNT = int32_t(sizeof TYPE_NAMES / sizeof TYPE_NAMES[0]);

std::atomic<uint64_t> s_listedRenames{0};

}  // namespace

int32_t LMAbstractServerData::dataTypeFromString(std::string_view name) {
  for (int32_t type = 1; type < TYPE_COUNT; ++type) {
    if (name == TYPE_NAMES[type]) return type;
  }
  return -1;
}

std::string LMAbstractServerData::stringFromDataType(int32_t type) {
  // Type 0, which an object has until set_dataType, gives "unknown", and dataTypeFromString
  // answers that with -1.
  return std::string(type >= 1 && type < TYPE_COUNT ? TYPE_NAMES[type] : "unknown");
}

// The clock counts microseconds: 1500000 becomes 1.5 seconds.
LMAbstractServerData::LMAbstractServerData() : m_timeStamp{host::Clock::now() / 1e6} {}

std::string LMAbstractServerData::JSONRepresentationWithInternal(bool internal) const {
  Dictionary envelope;
  envelope["meta"] = Dictionary{{"type", stringFromDataType(m_dataType)},
                                {"timestamp", Value(m_timeStamp.secondsSince1970).integerValue()}};
  if (internal && !m_url.empty()) {
    envelope["internal"] =
        Dictionary{{"url", m_url}, {"pri", m_fetchPriority}, {"nocache", m_doNotCacheOverride}};
  }
  if (m_mainDataDictionary) envelope["data"] = *m_mainDataDictionary;
  return host::writeJson(envelope).value_or("");
}

Dictionary LMAbstractServerData::encodeWithCoder() const {
  Dictionary archive{{ARCHIVE_KEY, JSONRepresentationWithInternal(true)}};
  // The bytes are stored as they were received; bytes without a decoded image are left out.
  if (!m_image.isNull() && !m_receivedData.empty()) archive[ARCHIVE_IMAGE_KEY] = m_receivedData;
  return archive;
}

// Both tests compare with the old URL, so m_url changes last. If A answered and the object is
// renamed to B and then to C, otherUrl takes A at the first rename and keeps it at the second.
void LMAbstractServerData::set_url(std::string url) {
  if (m_listings.count && url != m_url) s_listedRenames.fetch_add(1, std::memory_order_relaxed);
  // An answer from the URL that is about to change no longer comes from the object's own.
  if (m_transfer.response && !m_transfer.response->otherUrl && url != m_url)
    m_transfer.response->otherUrl = m_url;
  m_url = std::move(url);
}

uint64_t LMAbstractServerData::listedRenames() {
  return s_listedRenames.load(std::memory_order_relaxed);
}

bool LMAbstractServerData::isEqual(const LMAbstractServerData& other) const {
  return m_mainDataDictionary && other.m_mainDataDictionary &&
         *m_mainDataDictionary == *other.m_mainDataDictionary;
}

void LMImageDecoding::install(Decoder decoder) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_decoder = std::move(decoder);
}

Value LMImageDecoding::decode(const host::Data& bytes) const {
  Decoder decoder;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The copy lets the decoder run without the lock: threads can decode side by side, and an
    // install() meanwhile does not destroy the one in use.
    decoder = m_decoder;
  }
  return decoder ? decoder(bytes) : Value();
}

const Value& LMAbstractServerData::dataValue(std::string_view key) const {
  // Static because the caller gets a reference to it.
  static const Value none;
  return m_mainDataDictionary ? Value::lookup(*m_mainDataDictionary, key) : none;
}

Dictionary& LMAbstractServerData::ensureMainDataDictionary() {
  if (!m_mainDataDictionary) m_mainDataDictionary.emplace();
  return *m_mainDataDictionary;
}
