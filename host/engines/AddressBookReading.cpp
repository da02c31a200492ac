#include "AddressBookReading.h"
#include "EngineModules.h"
#include "GLibEvents.h"
#include "SessionBus.h"

#include <host/SystemLog.h>

#include <fcntl.h>
#include <libebook/libebook.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <functional>
#include <map>
#include <set>
#include <unordered_set>
#include <utility>

namespace host {

namespace {

using engines::People;
using engines::ReadingAnswer;
using engines::ReadingEnd;

// Every card of a book.
const char* const ALL_CARDS = "(contains \"x-evolution-any-field\" \"\")";

template <class T>
struct Unref {
  void operator()(T* object) const { g_object_unref(object); }
};
template <class T>
using GPtr = std::unique_ptr<T, Unref<T>>;

struct Free {
  void operator()(void* text) const { g_free(text); }
};
using GText = std::unique_ptr<gchar, Free>;

// The settings schemas the source registry needs: GLib ends the process when the registry is made
// without them.
const char* const REGISTRY_SCHEMAS[] = {"org.gnome.evolution-data-server",
                                        "org.gnome.Evolution.DefaultSources"};

// The first of REGISTRY_SCHEMAS that GLib does not find, or null.
const char* missingRegistrySchema() {
  // Null where no schemas are installed at all.
  GSettingsSchemaSource* schemas = g_settings_schema_source_get_default();
  for (const char* id : REGISTRY_SCHEMAS) {
    GSettingsSchema* schema = schemas ? g_settings_schema_source_lookup(schemas, id, TRUE) : nullptr;
    if (!schema) return id;
    g_settings_schema_unref(schema);
  }
  return nullptr;
}

// One line while the books cannot be read, not one per reading.
bool& unavailableLogged() {
  static bool logged = false;
  return logged;
}

void noteUnavailable(const std::string& reason) {
  if (std::exchange(unavailableLogged(), true)) return;
  SystemLog::write("Address book: the desktop's address books cannot be read (" + reason +
                   "); the player has no contacts");
}

// A book's display name may be a person's: the line names the book by its id alone.
void noteBookFailed(const char* bookUid, const GError* error) {
  static std::set<std::string> logged;
  if (!logged.insert(bookUid).second) return;
  SystemLog::write(std::string("Address book: book ") + bookUid + " does not open (" +
                   g_quark_to_string(error->domain) + " " + std::to_string(error->code) + ")");
}

// Nothing thrown may cross GLib's C frames.
template <typename Body>
void guarded(Body body) {
  try {
    body();
  } catch (const std::exception& e) {
    SystemLog::write(std::string("Address book: reading failed: ") + e.what());
  } catch (...) {
    SystemLog::write("Address book: reading failed");
  }
}

std::optional<std::string> nonEmpty(const char* text) {
  return text && *text ? std::optional<std::string>(text) : std::nullopt;
}

// The label the desktop's address book shows for an entry, made from its vCard types: the common
// ones as words ("home", "work", "other", "mobile", "fax", "pager"; a home fax is "home fax"),
// others in lower case. Types that only qualify an entry are left out, and an entry without a type
// is "other", as the address book shows it.
std::string labelOf(EVCardAttribute* attribute) {
  static const std::map<std::string, std::string> words = {
      {"home", "home"},   {"work", "work"}, {"other", "other"}, {"cell", "mobile"}, {"fax", "fax"},
      {"pager", "pager"}, {"pref", ""},     {"voice", ""},      {"internet", ""},   {"x400", ""}};
  std::string label;
  for (GList* value = e_vcard_attribute_get_param(attribute, EVC_TYPE); value; value = value->next) {
    // vCard 4 writes several types in one quoted value.
    const std::unique_ptr<gchar*, void (*)(gchar**)> types(
        g_strsplit(static_cast<const gchar*>(value->data), ",", -1), g_strfreev);
    for (gchar** type = types.get(); *type; ++type) {
      GText lower(g_ascii_strdown(g_strstrip(*type), -1));
      const auto known = words.find(lower.get());
      const std::string word = known != words.end() ? known->second : lower.get();
      if (!word.empty()) label += (label.empty() ? "" : " ") + word;
    }
  }
  return label.empty() ? "other" : label;
}

// The bytes of the regular file a file: URI names, when it holds at most MAX_PHOTO_BYTES.
std::vector<uint8_t> localPicture(const char* uri) {
  GText path(g_filename_from_uri(uri, nullptr, nullptr));
  if (!path) return {};
  // Not blocking: the name may be a pipe.
  const int fd = open(path.get(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  std::vector<uint8_t> bytes;
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      size_t(info.st_size) <= AddressBook::MAX_PHOTO_BYTES) {
    bytes.resize(size_t(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += size_t(got);
    }
    bytes.resize(done);
  }
  close(fd);
  return bytes;
}

std::vector<uint8_t> pictureOf(EContact* contact) {
  EContactPhoto* photo = static_cast<EContactPhoto*>(e_contact_get(contact, E_CONTACT_PHOTO));
  if (!photo) return {};
  std::vector<uint8_t> bytes;
  if (photo->type == E_CONTACT_PHOTO_TYPE_INLINED) {
    gsize size = 0;
    const guchar* data = e_contact_photo_get_inlined(photo, &size);
    if (data && size <= AddressBook::MAX_PHOTO_BYTES) bytes.assign(data, data + size);
  } else if (const gchar* uri = e_contact_photo_get_uri(photo)) {
    bytes = localPicture(uri);
  }
  e_contact_photo_free(photo);
  return bytes;
}

// A person of a book, with what orders the book and names the person.
struct Card {
  AddressBookPerson person;
  std::string sortKey;  // the collation key of the name the book files the card under
  std::string uid;
};

Card cardOf(EContact* contact, bool withPhoto) {
  Card card;
  AddressBookPerson& person = card.person;
  person.firstName = nonEmpty(static_cast<const char*>(e_contact_get_const(contact, E_CONTACT_GIVEN_NAME)));
  person.lastName = nonEmpty(static_cast<const char*>(e_contact_get_const(contact, E_CONTACT_FAMILY_NAME)));
  for (GList* each = e_vcard_get_attributes(E_VCARD(contact)); each; each = each->next) {
    auto* attribute = static_cast<EVCardAttribute*>(each->data);
    const char* name = e_vcard_attribute_get_name(attribute);
    std::vector<AddressBookPerson::Entry>* entries = g_ascii_strcasecmp(name, EVC_EMAIL) == 0 ? &person.emails
                                                     : g_ascii_strcasecmp(name, EVC_TEL) == 0 ? &person.phones
                                                                                              : nullptr;
    if (!entries) continue;
    GText value(e_vcard_attribute_get_value(attribute));
    entries->push_back({labelOf(attribute), nonEmpty(value.get())});
  }
  if (withPhoto) person.photo = pictureOf(contact);
  const char* filedAs = static_cast<const char*>(e_contact_get_const(contact, E_CONTACT_FILE_AS));
  if (!filedAs || !*filedAs)
    filedAs = static_cast<const char*>(e_contact_get_const(contact, E_CONTACT_FULL_NAME));
  GText folded(g_utf8_casefold(filedAs ? filedAs : "", -1));
  GText key(g_utf8_collate_key(folded.get(), -1));
  card.sortKey = key.get();
  const char* uid = static_cast<const char*>(e_contact_get_const(contact, E_CONTACT_UID));
  card.uid = uid ? uid : "";
  return card;
}

// FNV-1a over the book's id, a separator and the card's id, kept to the non-negative ints: the same
// person gets the same id at every reading and in every run.
int recordIdOf(const std::string& bookUid, const std::string& cardUid) {
  uint32_t hash = 2166136261u;
  const auto add = [&hash](const std::string& text) {
    for (const unsigned char c : text) hash = (hash ^ c) * 16777619u;
  };
  add(bookUid);
  add("\n");
  add(cardUid);
  return int(hash & INT_MAX);
}

// One reading of every enabled book, on a GLib context of its own: a chain of asynchronous calls
// (the session bus, the source registry, then each book: open, all cards), turned by whoever waits
// for it (people()) or by the main run loop (its pump). It answers once, with the people or with
// a failure when READ_MILLIS ran out; it may still have a call out then, and lives until that
// call has come back.
class Reading final : public engines::BookReading {
 public:
  Reading(bool withPhotos, unsigned millis, ReadingAnswer answer, ReadingEnd ended)
      : m_withPhotos(withPhotos), m_millis(millis), m_answer(std::move(answer)), m_ended(std::move(ended)) {
    // Without a session bus GLib would start one of its own; there is then no address book to ask.
    if (!dbus::hasSessionBus()) {
      fail("no session bus");
      return;
    }
    if (const char* schema = missingRegistrySchema()) {
      fail(std::string("no GSettings schema ") + schema);
      return;
    }
    m_context = g_main_context_new();
    m_pump.emplace(m_context);
    m_cancellable = g_cancellable_new();
    g_main_context_push_thread_default(m_context);
    m_timeout = g_timeout_source_new(millis);
    g_source_set_callback(m_timeout, timedOut, this, nullptr);
    g_source_attach(m_timeout, m_context);
    m_callOut = true;
    // The session bus's connection and the source registry are each one object for the process:
    // cancelling their making would leave them failed for every reading, so they are left to
    // finish (the time-out answers all the same).
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, busReady, this);
    g_main_context_pop_thread_default(m_context);
  }

  ~Reading() override {
    letGo();
    if (m_timeout) {
      g_source_destroy(m_timeout);
      g_source_unref(m_timeout);
    }
    if (m_cancellable) g_object_unref(m_cancellable);
    if (m_context) g_main_context_unref(m_context);
  }

  Reading(const Reading&) = delete;
  Reading& operator=(const Reading&) = delete;

  bool answered() const override { return !m_answer; }
  bool finished() const override { return answered() && !m_callOut; }

  void waitForEvents() override { glib::dispatchEvents(m_context, true); }

 private:
  bool m_withPhotos;
  unsigned m_millis;
  ReadingAnswer m_answer;  // emptied once it has answered
  ReadingEnd m_ended;
  GMainContext* m_context = nullptr;
  std::optional<glib::EventPump> m_pump;  // until the reading has finished
  GCancellable* m_cancellable = nullptr;
  GSource* m_timeout = nullptr;
  bool m_callOut = false;  // an asynchronous call has not come back yet
  GDBusConnection* m_bus = nullptr;
  GPtr<ESourceRegistry> m_registry;
  std::vector<GPtr<ESource>> m_books;  // in the desktop's order
  size_t m_nextBook = 0;
  GPtr<EBookClient> m_book;  // the book being read
  People m_people;
  std::unordered_set<int> m_recordIds;

  // The steps, each the callback of the one before it.
  static void busReady(GObject*, GAsyncResult* result, gpointer data) {
    step(data, [result](Reading& reading, GError** error) {
      reading.m_bus = g_bus_get_finish(result, error);
      if (!reading.m_bus) return;
      // A bus that goes away ends the readings, not the program.
      g_dbus_connection_set_exit_on_close(reading.m_bus, FALSE);
      reading.call([&reading] { e_source_registry_new(nullptr, registryReady, &reading); });
    });
  }

  static void registryReady(GObject*, GAsyncResult* result, gpointer data) {
    step(data, [result](Reading& reading, GError** error) {
      reading.m_registry.reset(e_source_registry_new_finish(result, error));
      if (!reading.m_registry) return;
      // Without the service on the bus the registry is made all the same, but empty: a running one
      // always has its built-in sources.
      GList* sources = e_source_registry_list_sources(reading.m_registry.get(), nullptr);
      const bool serviceRuns = sources != nullptr;
      g_list_free_full(sources, g_object_unref);
      if (!serviceRuns) return reading.fail("no address book service on the session bus");
      GList* books =
          e_source_registry_list_enabled(reading.m_registry.get(), E_SOURCE_EXTENSION_ADDRESS_BOOK);
      for (GList* book = books; book; book = book->next) reading.m_books.emplace_back(E_SOURCE(book->data));
      g_list_free(books);
      std::sort(reading.m_books.begin(), reading.m_books.end(), [](const auto& a, const auto& b) {
        return e_util_source_compare_for_sort(a.get(), b.get()) < 0;
      });
      reading.openNextBook();
    });
  }

  static void bookOpened(GObject*, GAsyncResult* result, gpointer data) {
    step(data, [result](Reading& reading, GError** error) {
      reading.m_book.reset(E_BOOK_CLIENT(e_book_client_connect_finish(result, error)));
      if (!reading.m_book) return reading.skipBook(error);
      reading.call([&reading] {
        e_book_client_get_contacts(reading.m_book.get(), ALL_CARDS, reading.m_cancellable, cardsRead,
                                   &reading);
      });
    });
  }

  static void cardsRead(GObject*, GAsyncResult* result, gpointer data) {
    step(data, [result](Reading& reading, GError** error) {
      GSList* contacts = nullptr;
      const bool read = e_book_client_get_contacts_finish(reading.m_book.get(), result, &contacts, error);
      reading.m_book.reset();
      if (!read) return reading.skipBook(error);
      if (reading.answered()) return g_slist_free_full(contacts, g_object_unref);
      std::vector<Card> cards;
      guarded([&] {
        for (GSList* contact = contacts; contact; contact = contact->next)
          cards.push_back(cardOf(E_CONTACT(contact->data), reading.m_withPhotos));
      });
      g_slist_free_full(contacts, g_object_unref);
      reading.addBook(std::move(cards));
      reading.openNextBook();
    });
  }

  // Runs a step's body on the reading's context. A step whose reading already answered only takes
  // its call's result; a failed call fails the reading.
  template <typename Body>
  static void step(gpointer data, Body body) {
    auto& reading = *static_cast<Reading*>(data);
    reading.m_callOut = false;
    g_main_context_push_thread_default(reading.m_context);
    GError* error = nullptr;
    // A body that throws leaves the reading to its time-out.
    guarded([&] {
      body(reading, &error);
      if (error) reading.fail(error->message);
    });
    if (error) g_error_free(error);
    g_main_context_pop_thread_default(reading.m_context);
    reading.endOnceFinished();
  }

  // The last call has come back: the run loop has nothing more to hand out, and the owner destroys
  // the reading on a later turn.
  void endOnceFinished() {
    if (!finished() || !m_pump) return;
    letGo();
    guarded(m_ended);
  }

  // Done with the service: a reading that lives on holds none of its objects, which the next
  // readings would otherwise share.
  void letGo() {
    m_pump.reset();
    m_books.clear();
    m_book.reset();
    m_registry.reset();
    if (m_bus) g_object_unref(std::exchange(m_bus, nullptr));
  }

  // Starts the next call, unless the reading already answered.
  template <typename Start>
  void call(Start start) {
    if (answered()) return;
    m_callOut = true;
    start();
  }

  void openNextBook() {
    if (m_nextBook == m_books.size()) return succeed();
    ESource* book = m_books[m_nextBook++].get();
    call([this, book] { e_book_client_connect(book, guint32(-1), m_cancellable, bookOpened, this); });
  }

  // A book that does not open or read leaves its people out; the others are read.
  void skipBook(GError** error) {
    if (!answered() && !g_error_matches(*error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
      noteBookFailed(e_source_get_uid(m_books[m_nextBook - 1].get()), *error);
    g_clear_error(error);
    openNextBook();
  }

  void addBook(std::vector<Card> cards) {
    std::sort(cards.begin(), cards.end(), [](const Card& a, const Card& b) {
      return a.sortKey != b.sortKey ? a.sortKey < b.sortKey : a.uid < b.uid;
    });
    const std::string bookUid = e_source_get_uid(m_books[m_nextBook - 1].get());
    for (Card& card : cards) {
      // Two people whose ids collide: the later one in the books takes the next free id.
      int id = recordIdOf(bookUid, card.uid);
      while (!m_recordIds.insert(id).second) id = (id + 1) & INT_MAX;
      card.person.recordId = id;
      m_people.push_back(std::move(card.person));
    }
  }

  void succeed() {
    if (answered()) return;
    unavailableLogged() = false;
    answer(std::move(m_people));
  }

  void fail(const std::string& reason) {
    if (answered()) return;
    noteUnavailable(reason);
    answer(std::nullopt);
  }

  void answer(std::optional<People> people) {
    const ReadingAnswer answer = std::move(m_answer);
    m_answer = nullptr;
    if (m_cancellable) g_cancellable_cancel(m_cancellable);
    if (m_timeout) g_source_destroy(m_timeout);
    answer(std::move(people));
  }

  static gboolean timedOut(gpointer data) {
    auto& reading = *static_cast<Reading*>(data);
    guarded([&reading] { reading.fail("no answer in " + std::to_string(reading.m_millis) + " ms"); });
    reading.endOnceFinished();
    return G_SOURCE_REMOVE;
  }
};

// The entry points the module offers, on libebook.
class DesktopBooks final : public engines::AddressBooks {
 public:
  std::unique_ptr<engines::BookReading> read(bool withPhotos, unsigned millis, ReadingAnswer answer,
                                             ReadingEnd ended) override {
    return std::make_unique<Reading>(withPhotos, millis, std::move(answer), std::move(ended));
  }
};

}  // namespace

}  // namespace host

VE_ENGINE_ENTRY void* ve_address_book_2() {
  static host::DesktopBooks books;
  return static_cast<host::engines::AddressBooks*>(&books);
}
