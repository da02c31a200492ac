/*
 * Turns page links, the location and the address book into data for the screens. A challenge link
 * is parsed, its two ids go to the data store, and the session then gives the start page. The
 * contact methods walk the address book at each call, and the two that build dictionaries share
 * the helpers for names and image addresses. Results are handed to the caller and not kept here.
 */
#include "LMSessionForms.h"

#include "LMDataStore.h"
#include "LMPrivateSession.h"
#include "LMRequestHeaders.h"

#include <host/AddressBook.h>
#include <host/ui/MessageComposeViewController.h>

using host::AddressBookPerson;
using host::Array;
using host::Dictionary;

namespace {

// "first last" when either exists, an empty string standing for the missing part.
std::optional<std::string> contactName(const AddressBookPerson& person) {
  if (!person.firstName && !person.lastName) return std::nullopt;
  // The space is there even when one part is missing: a first name "Ann" alone gives "Ann " and a
  // last name "Lee" alone gives " Lee".
  return person.firstName.value_or("") + " " + person.lastName.value_or("");
}

std::string contactImageUrl(const AddressBookPerson& person) {
  return "lumen-contactimage://" + std::to_string(person.recordId);
}

// Label -> value of the entries that have both.
Dictionary labelledEntries(const std::vector<AddressBookPerson::Entry>& entries) {
  // Labels are keys, so of two entries labelled "home" the later one stays.
  Dictionary dictionary;
  for (const auto& entry : entries)
    if (entry.label && entry.value) dictionary[*entry.label] = *entry.value;
  return dictionary;
}

}  // namespace

LMSessionForms::LMSessionForms(LMPartHandle<LMDataStore> dataStore, LMPartHandle<LMPrivateSession> session)
    : m_dataStore(dataStore), m_session(session) {}

std::optional<std::string> LMSessionForms::notifyStartChallengeWithUrlString(const std::string& urlString) {
  const auto params = LMRequestHeaders::paramDictionaryFromUrlString(urlString);
  if (!params) return std::nullopt;
  const auto challengeId = params->find("challengeID");
  const auto gameConfigId = params->find("gameConfigID");
  // Both ids are checked before the first setValue, so an incomplete link leaves an earlier
  // challenge in the store untouched.
  if (challengeId == params->end() || gameConfigId == params->end()) return std::nullopt;
  auto& store = *m_dataStore;
  store.setValue(LMDataStore::CHALLENGE_ID, challengeId->second);
  store.setValue(LMDataStore::CHALLENGE_CONFIG, gameConfigId->second);
  store.writeToFile();
  return m_session->startChallengeURLForChallengeId(challengeId->second);
}

void LMSessionForms::addCommonFieldsToFormModel(Dictionary& formModel) const {
  const LMPrivateSession& session = *m_session;
  const std::optional<host::Location>& location = session.currentLocation();
  // Both conditions count: a known location is not sent while location services are unavailable.
  if (session.locationServicesAvailable() && location) {
    formModel["lumen-latitude"] = location->latitude;
    formModel["lumen-longitude"] = location->longitude;
  } else {
    formModel["lumen-latitude"] = "unavailable";
    formModel["lumen-longitude"] = "unavailable";
  }
  formModel["_spring_security_remember_me"] = "true";
}

bool LMSessionForms::isSMSMessagingSupported() {
  return host::ui::MessageComposeViewController::canSendText();
}

Array LMSessionForms::getArrayOfAddressBookEmailAddresses() {
  Array addresses;
  for (const auto& person : host::AddressBook::people())
    for (const auto& email : person.emails)
      if (email.value) addresses.push_back(*email.value);
  return addresses;
}

Dictionary LMSessionForms::getArrayOfAddressBookEmailAddressesNamesAndContactIDs() {
  Dictionary contacts;
  for (const auto& person : host::AddressBook::people()) {
    // Only the first entry is looked at: a person whose first entry has no value is left out even
    // if a second one has an address.
    if (person.emails.empty() || !person.emails.front().value) continue;
    Dictionary contact;
    if (auto name = contactName(person)) contact["name"] = *name;
    if (person.recordId != -1) contact["image"] = contactImageUrl(person);
    contacts[*person.emails.front().value] = std::move(contact);
  }
  return contacts;
}

Dictionary LMSessionForms::getArrayOfContactsWith(unsigned fields, unsigned /*requiring*/) {
  Dictionary contacts;
  const auto& people = host::AddressBook::people();
  // Where texts cannot be sent, phone numbers are left out even if asked for, so a person with
  // phones but no e-mail address drops out.
  const bool phonesReadable = isSMSMessagingSupported();
  for (size_t index = 0; index < people.size(); ++index) {
    const AddressBookPerson& person = people[index];
    const auto name = contactName(person);
    if (!name) continue;
    Dictionary contact{{"name", *name}};
    if ((fields & CONTACT_IMAGE) && person.recordId != -1) contact["image"] = contactImageUrl(person);
    Dictionary emails = (fields & CONTACT_EMAILS) ? labelledEntries(person.emails) : Dictionary{};
    Dictionary phones =
        (fields & CONTACT_PHONES) && phonesReadable ? labelledEntries(person.phones) : Dictionary{};
    // CONTACT_IMAGE (8) alone therefore gives no contacts; 10, images with e-mails, gives those
    // with a labelled address.
    if (emails.empty() && phones.empty()) continue;
    if (!emails.empty()) contact["emaildict"] = std::move(emails);
    if (!phones.empty()) contact["phonedict"] = std::move(phones);
    // The key is the place in the whole book, so skipped persons leave gaps: keeping the first and
    // third gives "0" and "2".
    contacts[std::to_string(index)] = std::move(contact);
  }
  return contacts;
}
