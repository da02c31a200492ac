/*
 * Keeps the client's persistent values in one dictionary in memory and saves it whole to an
 * archive file. The constructor reads the file, and later calls lock, then copy a value out or
 * edit the dictionary. Whether an edit reaches the file at once, on a later turn of the main loop,
 * or only when the caller writes depends on the method. Usage records gather under one key and
 * move to another when they are handed over. Edits that may touch the device identifier override
 * also raise a counter shared by all stores.
 */
#include "LMDataStore.h"

#include "LMArchiveFile.h"
#include "LMClientPart.h"

#include <host/Clock.h>
#include <host/Paths.h>
#include <host/RunLoop.h>

#include <algorithm>

using host::Array;
using host::Dictionary;
using host::Value;

// The store belongs to the client's slot, so the pointer must not be used after
// releaseSharedInstance().
LMDataStore* LMDataStore::sharedInstance() {
  return &LMClientPart<LMDataStore>::current().get();
}

void LMDataStore::releaseSharedInstance() {
  LMClientPart<LMDataStore>::current().release();
}

LMDataStore::LMDataStore() {
  readFromFile();
}

LMDataStore::~LMDataStore() {
  // Those queued calls hold a bare pointer to this store and must not run once it is gone.
  host::RunLoop::main().cancelPerforms(this);  // deferred writes of the usage log
  ++sm_udidChanges;
}

// Looks up with find, so asking for an absent key adds no entry. The copy stays valid after the
// lock is let go.
Value LMDataStore::valueForKey(const std::string& key) const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  auto found = m_dictionary.find(key);
  return found == m_dictionary.end() ? Value() : found->second;
}

// Changes memory only; the caller follows with writeToFile() to keep it. The counter rises for any
// key, since a needless rise costs a caller just one more look at spoofUdid().
void LMDataStore::setValue(const std::string& key, Value value) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_dictionary[key] = std::move(value);
  ++sm_udidChanges;
}

void LMDataStore::removeValueForKey(const std::string& key) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_dictionary.erase(key);
  ++sm_udidChanges;
}

Dictionary LMDataStore::dictionary() const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_dictionary;
}

void LMDataStore::set_dictionary(Dictionary dictionary) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_dictionary = std::move(dictionary);
  ++sm_udidChanges;
}

std::string LMDataStore::saveFilePath() const {
  return host::Paths::documentsDirectory() + "/DataStore";
}

void LMDataStore::readFromFile() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // The check accepts only a dictionary as root, which is what allows the dereference below. When
  // nothing is read, the dictionary keeps what it held: nothing in the constructor, the current
  // values on a later call.
  std::optional<Value> stored =
      m_file.read(saveFilePath(), [](const Value& root) { return root.dictionary() != nullptr; });
  if (stored) m_dictionary = std::move(*stored->dictionary());
  ++sm_udidChanges;
}

// Holds the lock for the whole write, so the file shows one state of the dictionary. Methods here
// call it with the lock already held, which is why the mutex is recursive.
bool LMDataStore::writeToFile() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_file.write(saveFilePath(), Value(m_dictionary));
}

Array LMDataStore::nullUsageArray() {
  return Array(USAGE_RECORD_SLOTS);
}

void LMDataStore::logUsageData(Array& record, bool immediately) {
  if (record.empty()) return;  // nowhere to stamp the time: not a record
  // The clock's microseconds become seconds: 1700000000123456 is stored as 1700000000. record is
  // the caller's own array, so the caller sees the stamp too.
  record[USAGE_TIME_SLOT] = Value(host::Clock::now() / 1000000);
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The lookup creates the entry when it is absent; the next line turns that, or a value of
    // another kind, into an empty log.
    Value& log = m_dictionary[CURRENT_USAGE_DATA];
    if (!log.array()) log = Array();
    log.array()->emplace_back(record);
  }
  if (immediately) {
    writeToFile();
  } else {
    // The record is already in memory, so the later write saves it along with whatever else has
    // changed by then. Passing this lets the destructor cancel the call.
    host::RunLoop::main().perform([this] { writeToFile(); }, this);
  }
}

// Fills slots 1 and 6, and logUsageData() fills slot 0; slots 2 to 5 stay null.
void LMDataStore::logUsageEvent(const char* event, const std::string& what) {
  Array record = nullUsageArray();
  record[USAGE_EVENT_SLOT] = event;
  record[USAGE_WHAT_SLOT] = what;
  logUsageData(record, false);
}

void LMDataStore::logUsageDataForUiActivatedWithType(const std::string& type) {
  logUsageEvent("UI_START", type);
}

void LMDataStore::logUsageDataForTabActivated(const std::string& tabId) {
  logUsageEvent("TAB_ACT", tabId);
}

void LMDataStore::moveUsageDataToReadyToGo() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // An earlier ready log is dropped, not merged with the new one.
  m_dictionary.erase(READY_USAGE_DATA);
  auto current = m_dictionary.find(CURRENT_USAGE_DATA);
  if (current == m_dictionary.end()) return;
  m_dictionary[READY_USAGE_DATA] = std::move(current->second);
  // Removes the emptied entry, so the next record starts a new log.
  m_dictionary.erase(current);
  writeToFile();
}

Value LMDataStore::readyToGoUsageData() const {
  return valueForKey(READY_USAGE_DATA);
}

void LMDataStore::setTextForToken(const std::string& text, const std::string& token) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  Value& texts = m_dictionary[UI_REPLACEMENT];
  if (!texts.dictionary()) texts = Dictionary();
  (*texts.dictionary())[token] = text;
  writeToFile();
}

std::optional<std::string> LMDataStore::textForToken(const std::string& token) const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  auto texts = m_dictionary.find(UI_REPLACEMENT);
  if (texts == m_dictionary.end()) return std::nullopt;
  // A token without a text, or with a value that is no string, gives no string here and so
  // nullopt.
  const std::string* text = texts->second[token].string();
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

void LMDataStore::removeTextForToken(const std::string& token) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  auto texts = m_dictionary.find(UI_REPLACEMENT);
  if (texts != m_dictionary.end() && texts->second.dictionary()) texts->second.dictionary()->erase(token);
}

void LMDataStore::resetAllTokens() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  auto texts = m_dictionary.find(UI_REPLACEMENT);
  // Empties the dictionary but leaves its key in place.
  if (texts != m_dictionary.end() && texts->second.dictionary()) texts->second.dictionary()->clear();
}

// Edit, counter and write happen under one lock, so no other thread's change falls between them. A
// caller that sees the new count and asks again waits for that lock and gets the new value.
void LMDataStore::setOrRemove(const std::string& key, std::optional<Value> value) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (value) {
    m_dictionary[key] = std::move(*value);
  } else {
    m_dictionary.erase(key);
  }
  ++sm_udidChanges;
  writeToFile();
}

// An empty list is stored as an empty array; only nullopt removes the key.
void LMDataStore::setImageActivationList(std::optional<Array> tokens) {
  setOrRemove(IMAGE_ACTIVATE, tokens ? std::optional<Value>(std::move(*tokens)) : std::nullopt);
}

bool LMDataStore::isImageActivationSetForToken(const std::string& token) const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  auto list = m_dictionary.find(IMAGE_ACTIVATE);
  if (list == m_dictionary.end() || !list->second.array()) return false;
  const Array& tokens = *list->second.array();
  return std::find(tokens.begin(), tokens.end(), Value(token)) != tokens.end();
}

std::optional<std::string> LMDataStore::spoofUdid() const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  auto udid = m_dictionary.find(UDID);
  if (udid == m_dictionary.end() || !udid->second.string()) return std::nullopt;
  return *udid->second.string();
}

// An empty string is a value like any other and is stored; only nullopt removes the override.
void LMDataStore::setSpoofUdid(std::optional<std::string> udid) {
  setOrRemove(UDID, udid ? std::optional<Value>(std::move(*udid)) : std::nullopt);
}
