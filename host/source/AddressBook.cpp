#include <host/AddressBook.h>

namespace host {

namespace {

std::vector<AddressBookPerson>& book() {
  static std::vector<AddressBookPerson> people;
  return people;
}

}  // namespace

const std::vector<AddressBookPerson>& AddressBook::people() {
  return book();
}

void AddressBook::setPeople(std::vector<AddressBookPerson> people) {
  book() = std::move(people);
}

}  // namespace host
