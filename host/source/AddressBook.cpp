#include <host/AddressBook.h>

#include "AddressBookReading.h"
#include "EngineModules.h"

#include <host/Clock.h>
#include <host/NotificationCenter.h>
#include <host/RunLoop.h>

#include <algorithm>
#include <map>
#include <set>

namespace host {

namespace engines {

namespace {

// A reading that answered as it started: without the module there are no books to read.
class AnsweredReading final : public BookReading {
 public:
  bool answered() const override { return true; }
  bool finished() const override { return true; }
  void waitForEvents() override {}
};

}  // namespace

std::unique_ptr<BookReading> startReading(bool withPhotos, unsigned millis, ReadingAnswer answer,
                                          ReadingEnd ended) {
  static const Entry entry = callEntry(ADDRESS_BOOK_MODULE, ADDRESS_BOOK_ENTRY);
  if (entry.engine)
    return static_cast<AddressBooks*>(entry.engine)
        ->read(withPhotos, millis, std::move(answer), std::move(ended));
  answer(std::nullopt);
  return std::make_unique<AnsweredReading>();
}

}  // namespace engines

namespace {

using engines::People;

// The readings under way, kept until each has finished; the main run loop hands out their events.
class UnfinishedReadings {
 public:
  // Never destroyed: a reading with a call out at exit must not go with it.
  static UnfinishedReadings& shared() {
    static UnfinishedReadings& readings = *new UnfinishedReadings;
    return readings;
  }

  std::unique_ptr<engines::BookReading> start(bool withPhotos, unsigned millis,
                                              engines::ReadingAnswer answer) {
    // A reading ends from inside its own events: it goes on a later turn.
    return engines::startReading(withPhotos, millis, std::move(answer),
                                 [this] { RunLoop::main().perform([this] { forgetFinished(); }); });
  }

  void adopt(std::unique_ptr<engines::BookReading> reading) {
    if (!reading->finished()) m_readings.push_back(std::move(reading));
  }

 private:
  std::vector<std::unique_ptr<engines::BookReading>> m_readings;

  void forgetFinished() {
    m_readings.erase(std::remove_if(m_readings.begin(), m_readings.end(),
                                    [](const std::unique_ptr<engines::BookReading>& reading) {
                                      return reading->finished();
                                    }),
                     m_readings.end());
  }
};

// What photo() answers from: the latest reading's people and the pictures of those asked for.
class PhotoAlbum {
 public:
  static PhotoAlbum& shared() {
    static PhotoAlbum album;
    return album;
  }

  AddressBook::Photo photo(int recordId) {
    const bool newlyWanted = m_wanted.insert(recordId).second;
    if (!m_standIn && !m_reading && needsReading(recordId, newlyWanted)) startReading();
    const auto found = m_photos.find(recordId);
    return found != m_photos.end() ? found->second : nullptr;
  }

  // Every person of people is known, with the picture they carry.
  void standIn(const std::optional<People>& people) {
    ++m_generation;
    m_reading = false;
    m_standIn = people.has_value();
    m_readAt.reset();
    m_wanted.clear();
    m_known.clear();
    m_photos.clear();
    if (people) {
      for (const AddressBookPerson& person : *people) keep(person, true);
    }
  }

 private:
  bool m_standIn = false;
  bool m_reading = false;
  uint64_t m_generation = 0;  // readings of an earlier generation are not taken
  std::optional<int64_t> m_readAt;
  std::set<int> m_wanted;
  std::set<int> m_known;  // the record ids of the latest reading
  std::map<int, AddressBook::Photo> m_photos;

  bool needsReading(int recordId, bool newlyWanted) const {
    if (!m_readAt || Clock::now() - *m_readAt >= AddressBook::PHOTO_REFRESH_MICROS) return true;
    // A picture that was not kept because nobody had asked for it yet.
    return newlyWanted && m_known.count(recordId);
  }

  void keep(const AddressBookPerson& person, bool withPicture) {
    m_known.insert(person.recordId);
    if (withPicture && !person.photo.empty())
      m_photos[person.recordId] = std::make_shared<const std::vector<uint8_t>>(person.photo);
  }

  void startReading() {
    m_reading = true;
    const uint64_t generation = m_generation;
    UnfinishedReadings& readings = UnfinishedReadings::shared();
    readings.adopt(readings.start(
        true, AddressBook::PHOTO_READ_MILLIS,
        [this, generation](std::optional<People> people) { take(generation, people.value_or(People())); }));
  }

  void take(uint64_t generation, const People& people) {
    if (generation != m_generation) return;
    m_reading = false;
    m_readAt = Clock::now();
    std::map<int, AddressBook::Photo> before = std::move(m_photos);
    m_photos.clear();
    m_known.clear();
    for (const AddressBookPerson& person : people) keep(person, m_wanted.count(person.recordId) != 0);
    if (!samePictures(before, m_photos))
      NotificationCenter::defaultCenter().post(AddressBook::PHOTOS_CHANGED_NOTIFICATION);
  }

  static bool samePictures(const std::map<int, AddressBook::Photo>& a,
                           const std::map<int, AddressBook::Photo>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
      return x.first == y.first && *x.second == *y.second;
    });
  }
};

std::optional<People>& standInPeople() {
  static std::optional<People> people;
  return people;
}

}  // namespace

std::vector<AddressBookPerson> AddressBook::people() {
  if (standInPeople()) return *standInPeople();
  std::optional<People> found;
  UnfinishedReadings& readings = UnfinishedReadings::shared();
  std::unique_ptr<engines::BookReading> reading = readings.start(
      false, READ_MILLIS, [&found](std::optional<People> people) { found = std::move(people); });
  while (!reading->answered()) reading->waitForEvents();
  readings.adopt(std::move(reading));
  return found.value_or(People());
}

AddressBook::Photo AddressBook::photo(int recordId) {
  return PhotoAlbum::shared().photo(recordId);
}

void AddressBook::setPeople(std::vector<AddressBookPerson> people) {
  PhotoAlbum::shared().standIn(people);
  standInPeople() = std::move(people);
}

void AddressBook::useDesktopBooks() {
  PhotoAlbum::shared().standIn(std::nullopt);
  standInPeople().reset();
}

}  // namespace host
