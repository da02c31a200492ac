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
// Told, from inside the reading's events, that its last call has come back.
using ReadingEnd = std::function<void()>;

// One reading of every enabled book: it answers once, and lives on until its last call into the
// service has come back. The main run loop hands out its events meanwhile (glib::EventPump).
class BookReading {
 public:
  virtual ~BookReading() = default;
  virtual bool answered() const = 0;
  virtual bool finished() const = 0;
  // Waits for the reading's next event (a time-out of millis always comes) and dispatches what is
  // ready: for a caller that waits for the answer.
  virtual void waitForEvents() = 0;
};

// The module's entry point.
class AddressBooks {
 public:
  // A reading that has not finished as it is returned tells ended once it has.
  virtual std::unique_ptr<BookReading> read(bool withPhotos, unsigned millis, ReadingAnswer answer,
                                            ReadingEnd ended) = 0;

 protected:
  ~AddressBooks() = default;
};

// A reading of the books, which answers within millis; without the module, one that has answered
// none before it is returned.
std::unique_ptr<BookReading> startReading(bool withPhotos, unsigned millis, ReadingAnswer answer,
                                          ReadingEnd ended);

}  // namespace host::engines

#endif
