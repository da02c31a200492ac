#ifndef HOST_TESTS_DESKTOPADDRESSBOOKS_H
#define HOST_TESTS_DESKTOPADDRESSBOOKS_H

// The desktop's address books for the tests: Evolution Data Server's source registry and address
// book factory (the Debian package's) on a private session bus of the test process, with data and
// configuration folders of their own under /tmp. The bus starts no services by itself, so only
// what the test started answers on it; the process's DBUS_SESSION_BUS_ADDRESS names it from the
// first start on. Everything started ends with the process (and with it if it dies).
//
// The books: the built-in "Personal" book (TEST_BOOK_UID) holds eight cards, and a second book,
// "Broken" (BROKEN_BOOK_UID), names a back end that does not exist, so that it never opens. The
// cards, in the order the book files them, by card id:
//   bob   N ;Bob          TEL 5550199 (no type)                       no picture
//   gil   N Garbage;Gil    EMAIL;TYPE=INTERNET gil@example.test         garbagePicture() in the card
//   hal   N Huge;Hal       EMAIL;TYPE=WORK hal@example.test             hugePicture() in the card
//   ivy   N Ingram;Ivy     EMAIL;TYPE=HOME ivy@example.test             a link to a file too large
//   ann   N Lee;Ann        EMAIL;TYPE=HOME ann@example.test, EMAIL;TYPE=WORK ann.lee@example.test,
//                          TEL;TYPE=CELL 5550100, TEL;TYPE=HOME,FAX 5550101   redPicture() in the card
//   pia   N Pipe;Pia       EMAIL;TYPE="WORK,PREF" pia@example.test      a link to a pipe
//   solo  FN Solo Artist   EMAIL solo@example.test (no type)            no picture
//   zed   N Zed            EMAIL;TYPE=WORK zed@example.test, EMAIL;TYPE=HOME zed@home.example.test
//                                                                       a link to a greenPicture() file

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hosttest {

class DesktopAddressBooks {
 public:
  // The id of the book that holds the test cards.
  static constexpr const char* TEST_BOOK_UID = "system-address-book";
  static constexpr const char* BROKEN_BOOK_UID = "broken-book";

  // Whether the bus daemon and the address book daemons are installed.
  static bool installed();
  // The process's books, their daemons running and answering (started on first use, and again
  // after stop()). A start that fails fails the running test.
  static DesktopAddressBooks& running();

  // The cards' pictures: 4 x 4 PNGs of one colour (red, green), bytes of no picture format, and a
  // blue PNG of 2049 x 2049 pixels, just over the screens' image limit. Ivy's file is one byte over
  // host::AddressBook::MAX_PHOTO_BYTES.
  static std::vector<uint8_t> redPicture();
  static std::vector<uint8_t> greenPicture();
  static std::vector<uint8_t> garbagePicture();
  static std::vector<uint8_t> hugePicture();

  // Ends the registry and the factory (the bus stays): the desktop without its address books.
  void stop();
  // Stops the registry without ending it: calls to it are taken and never answered; resume()
  // lets it go on.
  void pause();
  void resume();

 private:
  std::string m_folder;
  pid_t m_bus = -1;
  pid_t m_registry = -1;
  pid_t m_factory = -1;
  bool m_filled = false;

  DesktopAddressBooks();
  ~DesktopAddressBooks();
  void startBus();
  void startServices();
  void writeBrokenBook() const;
  void fillTestBook();
  pid_t spawn(const std::vector<std::string>& argv, int keepFd = -1) const;
};

}  // namespace hosttest

#endif
