#ifndef HOST_SOURCE_ADDRESSBOOKREADING_H
#define HOST_SOURCE_ADDRESSBOOKREADING_H

// A reading of the desktop's address books behind host::AddressBook, private to host/: libebook
// and the libraries it brings are a module loaded on the first reading
// (host/engines/AddressBookReading.cpp; see EngineModules.h).

#include <host/AddressBook.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace host::engines {

using People = std::vector<AddressBookPerson>;
// The people of a reading, or none when it failed.
using ReadingAnswer = std::function<void(std::optional<People>)>;

// One reading of every enabled book: it answers once, and lives on until its last call into the
// service has come back.
class BookReading {
 public:
  virtual ~BookReading() = default;
  virtual bool answered() const = 0;
  virtual bool finished() const = 0;
  // Dispatches what is ready; with wait, first waits for something to be (a time-out of millis
  // always comes).
  virtual void turn(bool wait) = 0;
};

// The module's entry point.
class AddressBooks {
 public:
  virtual std::unique_ptr<BookReading> read(bool withPhotos, unsigned millis, ReadingAnswer answer) = 0;

 protected:
  ~AddressBooks() = default;
};

// A reading of the books, which answers within millis; without the module, one that has answered
// none before it is returned.
std::unique_ptr<BookReading> startReading(bool withPhotos, unsigned millis, ReadingAnswer answer);

}  // namespace host::engines

#endif
