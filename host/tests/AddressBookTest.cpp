#include "DBusTestSupport.h"
#include "DesktopAddressBooks.h"
#include "HostTestSupport.h"

#include <host/AddressBook.h>
#include <host/Clock.h>
#include <host/NotificationCenter.h>
#include <host/SystemLog.h>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <thread>

using host::AddressBook;
using host::AddressBookPerson;
using hosttest::DesktopAddressBooks;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

Entries entriesOf(const std::vector<AddressBookPerson::Entry>& entries) {
  Entries pairs;
  for (const auto& entry : entries) pairs.emplace_back(entry.label.value_or("-"), entry.value.value_or("-"));
  return pairs;
}

class AddressBookTest : public ::testing::Test {
 protected:
  DesktopAddressBooks* m_books = nullptr;
  std::vector<std::string> m_log;
  int m_pictureChanges = 0;

  void SetUp() override {
    if (!DesktopAddressBooks::installed()) GTEST_SKIP() << "Evolution Data Server is not installed";
    m_books = &DesktopAddressBooks::running();
    AddressBook::useDesktopBooks();
    host::SystemLog::setSink([this](const std::string& line) { m_log.push_back(line); });
    host::NotificationCenter::defaultCenter().addObserver(
        this, AddressBook::PHOTOS_CHANGED_NOTIFICATION, nullptr,
        [this](const host::Notification&) { ++m_pictureChanges; });
  }

  void TearDown() override {
    host::NotificationCenter::defaultCenter().removeObserver(this);
    host::SystemLog::setSink(nullptr);
  }

  int logLinesWith(const std::string& text) const {
    int count = 0;
    for (const std::string& line : m_log) count += line.find(text) != std::string::npos;
    return count;
  }

  // The record ids of the test book's people, by the first of their names.
  static std::map<std::string, int> recordIds() {
    std::map<std::string, int> ids;
    for (const AddressBookPerson& person : AddressBook::people())
      ids[person.firstName.value_or(person.lastName.value_or("-"))] = person.recordId;
    return ids;
  }
};

TEST_F(AddressBookTest, ReadsThePeopleOfTheBooksThatOpenInTheBooksOrder) {
  const std::vector<AddressBookPerson> people = AddressBook::people();
  struct Expected {
    std::optional<std::string> firstName, lastName;
    Entries emails, phones;
  };
  const Expected expected[] = {
      {"Bob", std::nullopt, {}, {{"other", "5550199"}}},
      {"Gil", "Garbage", {{"other", "gil@example.test"}}, {}},
      {"Hal", "Huge", {{"work", "hal@example.test"}}, {}},
      {"Ivy", "Ingram", {{"home", "ivy@example.test"}}, {}},
      {"Ann",
       "Lee",
       {{"home", "ann@example.test"}, {"work", "ann.lee@example.test"}},
       {{"mobile", "5550100"}, {"home fax", "5550101"}}},
      {"Pia", "Pipe", {{"work", "pia@example.test"}}, {}},
      {std::nullopt, std::nullopt, {{"other", "solo@example.test"}}, {}},
      {std::nullopt, "Zed", {{"work", "zed@example.test"}, {"home", "zed@home.example.test"}}, {}},
  };
  ASSERT_EQ(people.size(), std::size(expected));
  std::set<int> ids;
  for (size_t i = 0; i < people.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(people[i].firstName, expected[i].firstName);
    EXPECT_EQ(people[i].lastName, expected[i].lastName);
    EXPECT_EQ(entriesOf(people[i].emails), expected[i].emails);
    EXPECT_EQ(entriesOf(people[i].phones), expected[i].phones);
    EXPECT_TRUE(people[i].photo.empty());
    EXPECT_GE(people[i].recordId, 0);
    ids.insert(people[i].recordId);
  }
  EXPECT_EQ(ids.size(), people.size());
  // Made from the book's id and the card's ("system-address-book", "ann"): the same in every run.
  EXPECT_EQ(people[4].recordId, 1333263428);
  std::vector<int> again;
  for (const AddressBookPerson& person : AddressBook::people()) again.push_back(person.recordId);
  EXPECT_EQ(std::set<int>(again.begin(), again.end()), ids);
  EXPECT_EQ(again[4], people[4].recordId);

  // The book that does not open is told once, by its id alone; nothing the books hold is logged.
  EXPECT_EQ(logLinesWith(DesktopAddressBooks::BROKEN_BOOK_UID), 1);
  for (const char* privateText : {"Broken", "Personal", "example.test", "Ann", "555"})
    EXPECT_EQ(logLinesWith(privateText), 0) << privateText;
}

TEST_F(AddressBookTest, PicturesComeFromTheLatestReadingWithoutWaiting) {
  const std::map<std::string, int> ids = recordIds();
  const int unknown = 7;
  ASSERT_EQ(ids.size(), 8u);
  ASSERT_FALSE(
      std::count_if(ids.begin(), ids.end(), [&](const auto& entry) { return entry.second == unknown; }));
  // Nothing read yet: every answer is none, and the first question starts a reading.
  for (const auto& entry : ids) {
    if (entry.first != "Zed") {
      EXPECT_EQ(AddressBook::photo(entry.second), nullptr) << entry.first;
    }
  }
  EXPECT_EQ(AddressBook::photo(unknown), nullptr);
  // A reading that waits goes its own way beside the one under way.
  EXPECT_EQ(AddressBook::people().size(), ids.size());
  ASSERT_TRUE(hosttest::runUntil([this] { return m_pictureChanges > 0; }));
  EXPECT_EQ(m_pictureChanges, 1);
  // Only the pictures asked for are kept: one asked for later is read then.
  EXPECT_EQ(AddressBook::photo(ids.at("Zed")), nullptr);
  ASSERT_TRUE(hosttest::runUntil([this] { return m_pictureChanges > 1; }));

  const struct {
    const char* person;
    std::vector<uint8_t> picture;  // empty: none
  } cases[] = {
      {"Ann", DesktopAddressBooks::redPicture()},      // in the card
      {"Zed", DesktopAddressBooks::greenPicture()},    // in a file the card links to
      {"Gil", DesktopAddressBooks::garbagePicture()},  // not a picture: the drawing refuses it
      {"Hal", DesktopAddressBooks::hugePicture()},     // too many pixels for the screens: likewise
      {"Ivy", {}},                                     // a file over the size limit
      {"Pia", {}},                                     // a pipe, not a file
      {"Bob", {}},                                     // no picture
  };
  for (const auto& pictureCase : cases) {
    SCOPED_TRACE(pictureCase.person);
    const AddressBook::Photo photo = AddressBook::photo(ids.at(pictureCase.person));
    if (pictureCase.picture.empty()) {
      EXPECT_EQ(photo, nullptr);
    } else {
      ASSERT_NE(photo, nullptr);
      EXPECT_EQ(*photo, pictureCase.picture);
    }
  }
  EXPECT_EQ(AddressBook::photo(unknown), nullptr);

  // The answers stay those of that reading, even with the books gone, until it is older than the
  // refresh time; the next question then reads again, and the pictures go with the books.
  m_books->stop();
  host::ManualClock clock(host::Clock::now());
  host::ScopedClock installed(clock);
  ASSERT_NE(AddressBook::photo(ids.at("Ann")), nullptr);
  clock.advance(AddressBook::PHOTO_REFRESH_MICROS);
  ASSERT_NE(AddressBook::photo(ids.at("Ann")), nullptr);
  ASSERT_TRUE(hosttest::runUntil([&] {
    clock.advance(10 * 1000);
    return m_pictureChanges > 2;
  }));
  EXPECT_EQ(AddressBook::photo(ids.at("Ann")), nullptr);
}

TEST_F(AddressBookTest, WithoutTheServiceThereAreNoPeopleAndOneLogLine) {
  const std::string told = "the desktop's address books cannot be read";
  ASSERT_EQ(AddressBook::people().size(), 8u);
  m_books->stop();
  EXPECT_TRUE(AddressBook::people().empty());
  EXPECT_TRUE(AddressBook::people().empty());
  {
    // Nor without a session bus, where GLib is not left to start one.
    hosttest::ScopedVariable noBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
    hosttest::ScopedVariable noRuntime("XDG_RUNTIME_DIR", nullptr);
    EXPECT_TRUE(AddressBook::people().empty());
  }
  EXPECT_EQ(logLinesWith(told), 1);

  // Books that answer again are read, and losing them again is told again.
  DesktopAddressBooks::running();
  EXPECT_EQ(AddressBook::people().size(), 8u);
  m_books->stop();
  EXPECT_TRUE(AddressBook::people().empty());
  EXPECT_EQ(logLinesWith(told), 2);
}

TEST_F(AddressBookTest, AServiceThatDoesNotAnswerIsGivenUpOnInTime) {
  ASSERT_EQ(AddressBook::people().size(), 8u);
  m_books->pause();
  EXPECT_TRUE(AddressBook::people().empty());
  m_books->resume();
  EXPECT_EQ(logLinesWith("no answer in " + std::to_string(AddressBook::READ_MILLIS) + " ms"), 1);
  EXPECT_EQ(AddressBook::people().size(), 8u);
}

// The variable that tells the test below which schema its process lacks.
const char* const MISSING_SCHEMA = "ADDRESS_BOOK_TEST_MISSING_SCHEMA";

// Run by the test below in a process whose GLib data folders lack a schema of the books'
// registry: GLib reads the schemas once a process.
TEST(AddressBookSchemasAbsentTest, DISABLED_NoPeopleAndOneLogLine) {
  const std::string told = std::string("(no GSettings schema ") + std::getenv(MISSING_SCHEMA) + ")";
  int lines = 0;
  host::SystemLog::setSink(
      [&lines, &told](const std::string& line) { lines += line.find(told) != std::string::npos; });
  AddressBook::useDesktopBooks();
  EXPECT_TRUE(AddressBook::people().empty());
  EXPECT_TRUE(AddressBook::people().empty());
  EXPECT_EQ(lines, 1);
  host::SystemLog::setSink(nullptr);
}

// Where GLib finds a settings schema of the books' registry missing (it would end the process when
// the registry is made), there are no people and one line says which: without any schemas, and
// with the registry's own schema alone.
TEST(AddressBookWithoutSchemasTest, HasNoPeopleAndOneLogLine) {
  const std::string folder = hosttest::testFolder();
  const std::string noSchemas = folder + "/none", registrysAlone = folder + "/registry";
  const std::string schemas = registrysAlone + "/glib-2.0/schemas";
  std::filesystem::create_directories(noSchemas);
  std::filesystem::create_directories(schemas);
  std::ofstream(schemas + "/registry.gschema.xml")
      << "<schemalist><schema id=\"org.gnome.evolution-data-server\"/></schemalist>\n";
  ASSERT_EQ(std::system(("glib-compile-schemas '" + schemas + "'").c_str()), 0);
  const hosttest::PrivateSessionBus bus(folder);
  hosttest::ScopedVariable noSchemaFolder("GSETTINGS_SCHEMA_DIR", nullptr);
  const struct {
    std::string dataFolder;
    const char* missing;
  } cases[] = {{noSchemas, "org.gnome.evolution-data-server"},
               {registrysAlone, "org.gnome.Evolution.DefaultSources"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dataFolder);
    hosttest::ScopedVariable dataFolders("XDG_DATA_DIRS", c.dataFolder.c_str());
    hosttest::ScopedVariable userDataFolder("XDG_DATA_HOME", c.dataFolder.c_str());
    hosttest::ScopedVariable missing(MISSING_SCHEMA, c.missing);
    EXPECT_TRUE(hosttest::passesDisabledTests(hosttest::programPath(), "AddressBookSchemasAbsentTest"));
  }
}

// The books' bus ends with the test program, which ends with its own status, not by the SIGTERM
// that GLib's shared connection to the bus raises once the bus has gone: a library keeps that
// connection on a thread of its own (as the settings' back end does).
TEST(AddressBookTeardownTest, AProgramThatUsedTheBooksEndsWithItsOwnStatus) {
  if (!DesktopAddressBooks::installed()) GTEST_SKIP() << "Evolution Data Server is not installed";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        DesktopAddressBooks::running();
        std::promise<bool> connected;
        std::thread([&connected] {
          GMainContext* context = g_main_context_new();
          g_main_context_push_thread_default(context);
          connected.set_value(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr) != nullptr);
          for (;;) g_main_context_iteration(context, TRUE);
        }).detach();
        std::exit(connected.get_future().get() ? 3 : 4);
      },
      ::testing::ExitedWithCode(3), "");
}

TEST(AddressBookStandInTest, AnswersThePeopleItWasGivenAndTheirPictures) {
  const std::vector<uint8_t> picture{1, 2, 3};
  AddressBook::setPeople(
      {{4, "Ann", "Lee", {{"home", "ann@example.test"}}, {}, picture}, {5, "Bob", {}, {}, {}, {}}});
  const auto people = AddressBook::people();
  ASSERT_EQ(people.size(), 2u);
  EXPECT_EQ(people[0].firstName, "Ann");
  ASSERT_NE(AddressBook::photo(4), nullptr);
  EXPECT_EQ(*AddressBook::photo(4), picture);
  EXPECT_EQ(AddressBook::photo(5), nullptr);
  AddressBook::useDesktopBooks();
}

}  // namespace
