#ifndef HOST_ADDRESSBOOK_H
#define HOST_ADDRESSBOOK_H

// Stands in for the phone's address book: the people the player knows, in the book's order.
// A desktop has no address book, so it is empty unless the application or a test fills it; there
// is no permission prompt, no groups and no change notices. Main thread.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace host {

struct AddressBookPerson {
  // A labelled entry (an e-mail address or a phone number); either part may be missing.
  struct Entry {
    std::optional<std::string> label;
    std::optional<std::string> value;
  };

  int recordId = -1;  // -1: the record has no id
  std::optional<std::string> firstName;
  std::optional<std::string> lastName;
  std::vector<Entry> emails;
  std::vector<Entry> phones;
};

class AddressBook {
 public:
  static const std::vector<AddressBookPerson>& people();
  static void setPeople(std::vector<AddressBookPerson> people);
};

}  // namespace host

#endif
