#ifndef HOST_ADDRESSBOOK_H
#define HOST_ADDRESSBOOK_H

// Stands in for the phone's address book with the desktop's: the people of every enabled address
// book of Evolution Data Server (the store behind the desktop's contacts), reached on the session
// bus through libebook. Books come in the desktop's own order of books, people within a book by the
// name the book files them under, then by their id in the book. An entry's label is the one the
// desktop shows for its vCard types ("home", "work", "mobile", "home fax", ...; "other" when it has
// none).
// A reading opens the books afresh and is bounded in time: people() waits for it (at most
// READ_MILLIS), photo() never waits and answers from the latest reading. A missing or slow service
// gives no people, a book that does not open none of its own; each is told once on the system log,
// not at every reading.
// What it cannot do: no groups, no permission prompt, no writing to the books; a book kept on a
// server gives the cards it holds offline, and a directory that lists people only for a search
// gives none; pictures are those kept in the card or in a local file (other links are not
// followed).
// What the books hold stays in memory: it is never logged or written anywhere. Main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct AddressBookPerson {
  // A labelled entry (an e-mail address or a phone number); either part may be missing.
  struct Entry {
    std::optional<std::string> label;
    std::optional<std::string> value;
  };

  // -1: the record has no id. The desktop's people get one made from their book's and their own
  // ids, the same for the same person at every reading and in every run.
  int recordId = -1;
  std::optional<std::string> firstName;
  std::optional<std::string> lastName;
  std::vector<Entry> emails;
  std::vector<Entry> phones;
  // The picture as its file's bytes (PNG, JPEG, ...); empty when there is none. people() leaves it
  // empty: pictures are asked for through photo().
  std::vector<uint8_t> photo;
};

class AddressBook {
 public:
  using Photo = std::shared_ptr<const std::vector<uint8_t>>;

  // The longest people() waits for the books.
  static constexpr unsigned READ_MILLIS = 2000;
  // The longest a reading for photo() may take.
  static constexpr unsigned PHOTO_READ_MILLIS = 10000;
  // photo() reads the books again once its latest reading is this old.
  static constexpr int64_t PHOTO_REFRESH_MICROS = 5 * 1000 * 1000;
  // A picture larger than this is left out, as if the person had none.
  static constexpr size_t MAX_PHOTO_BYTES = 4 * 1024 * 1024;
  // Posted (sender null) when a reading for photo() changed a picture asked for, or whether there
  // is one.
  static constexpr const char* PHOTOS_CHANGED_NOTIFICATION = "AddressBookPhotosChangedNotification";

  // The people of every book, read afresh; none when no book answers within READ_MILLIS.
  static std::vector<AddressBookPerson> people();

  // The picture of the person recordId names, as the latest reading found it; null when that
  // reading found no such person or no picture, or there was none yet. Never waits: it starts a
  // reading in the run loop's turns when there was none yet, when the latest is older than
  // PHOTO_REFRESH_MICROS (by Clock::now()), or when recordId was not asked for before; the end of
  // that reading is posted as PHOTOS_CHANGED_NOTIFICATION when it changed what photo() answers
  // for a person asked for. Only the pictures of the people asked for are kept.
  static Photo photo(int recordId);

  // Answers these people, with their pictures, instead of the desktop's books (tests), until
  // useDesktopBooks().
  static void setPeople(std::vector<AddressBookPerson> people);
  static void useDesktopBooks();
};

}  // namespace host

#endif
