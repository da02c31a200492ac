#ifndef LMSESSIONFORMS_H
#define LMSESSIONFORMS_H

#include "LMClientPart.h"

#include <host/Value.h>

#include <optional>
#include <string>

class LMDataStore;
class LMPrivateSession;

// The session's part in the screens' form posts: the common fields, the player's contacts and the
// challenges that page links start. The client makes it with its data store and the session, whose
// location and challenge addresses the forms carry; the session passes the screens' calls on to
// it. Main thread only.
class LMSessionForms {
 public:
  ~LMSessionForms() = default;
  LMSessionForms(const LMSessionForms&) = delete;
  LMSessionForms& operator=(const LMSessionForms&) = delete;

  // Records the challenge a "lumen://startchallenge" link names by its "challengeID" and
  // "gameConfigID" query parameters and answers its start page; none (and nothing stored) when
  // either is missing.
  std::optional<std::string> notifyStartChallengeWithUrlString(const std::string& urlString);
  // Fields every form post of the screens carries: "lumen-latitude" and "lumen-longitude" (the
  // current location's degrees while location services are available and a location is known,
  // else the string "unavailable") and "_spring_security_remember_me".
  void addCommonFieldsToFormModel(host::Dictionary& formModel) const;
  // Whether the text-message composer can send.
  static bool isSMSMessagingSupported();
  // Every e-mail address of every person, in the book's order.
  static host::Array getArrayOfAddressBookEmailAddresses();
  // Each person's first e-mail address -> {"name", "image"}; a later person with the same address
  // replaces an earlier one.
  static host::Dictionary getArrayOfAddressBookEmailAddressesNamesAndContactIDs();
  // Contact field bits of getArrayOfContactsWith.
  enum ContactFields : unsigned { CONTACT_EMAILS = 2, CONTACT_PHONES = 4, CONTACT_IMAGE = 8 };
  // The person's position in the book -> {"name", and by fields "image", "emaildict" (label ->
  // address), "phonedict" (label -> number)}, for persons with a first or last name that got an
  // e-mail or a phone dictionary. requiring has no effect.
  static host::Dictionary getArrayOfContactsWith(unsigned fields, unsigned requiring);

 private:
  // Only the client makes one.
  friend class LumenClient;
  LMSessionForms(LMPartHandle<LMDataStore> dataStore, LMPartHandle<LMPrivateSession> session);

  const LMPartHandle<LMDataStore> m_dataStore;
  const LMPartHandle<LMPrivateSession> m_session;
};

#endif
