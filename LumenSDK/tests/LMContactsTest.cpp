// The player's contacts as the session reads them from the desktop's address books, and their
// pictures in the skinned views.

#include "DesktopAddressBooks.h"
#include "LMSessionForms.h"
#include "SkinTestSupport.h"

#include <host/AddressBook.h>
#include <host/NotificationCenter.h>
#include <host/ui/MessageComposeViewController.h>

#include <gtest/gtest.h>

using host::Array;
using host::Dictionary;
using host::Value;
using hosttest::DesktopAddressBooks;
using namespace skintest;

namespace {

const char* const PICTURE_IMAGE = "theme://images/global_components/picture.png";

class LMContactsTest : public SkinTest {
 protected:
  void SetUp() override {
    if (!DesktopAddressBooks::installed()) GTEST_SKIP() << "Evolution Data Server is not installed";
    SkinTest::SetUp();
    DesktopAddressBooks::running();
    host::AddressBook::useDesktopBooks();
    // Phone numbers are read only where text messages can be sent.
    host::ui::MessageComposeViewController::setSender(
        host::ui::MessageComposeViewController::Sender::STAND_IN);
  }

  void TearDown() override {
    if (IsSkipped()) return;
    host::ui::MessageComposeViewController::setSender(host::ui::MessageComposeViewController::Sender::NONE);
    SkinTest::TearDown();
  }
};

TEST_F(LMContactsTest, TheSessionsContactListsComeFromTheDesktopsBooks) {
  // The test book's people in the book's order: Bob (a phone, no e-mail), Gil, Hal, Ivy, Ann, Pia,
  // Solo (no first or last name) and Zed (a last name only).
  std::map<std::string, int> ids;
  for (const host::AddressBookPerson& person : host::AddressBook::people())
    ids[person.firstName.value_or(person.lastName.value_or("-"))] = person.recordId;
  const auto image = [&ids](const char* name) {
    return "lumen-contactimage://" + std::to_string(ids.at(name));
  };

  EXPECT_EQ(Value(LMSessionForms::getArrayOfAddressBookEmailAddresses()),
            Value(Array{"gil@example.test", "hal@example.test", "ivy@example.test", "ann@example.test",
                        "ann.lee@example.test", "pia@example.test", "solo@example.test", "zed@example.test",
                        "zed@home.example.test"}));

  const Dictionary byAddress{
      {"gil@example.test", Dictionary{{"name", "Gil Garbage"}, {"image", image("Gil")}}},
      {"hal@example.test", Dictionary{{"name", "Hal Huge"}, {"image", image("Hal")}}},
      {"ivy@example.test", Dictionary{{"name", "Ivy Ingram"}, {"image", image("Ivy")}}},
      {"ann@example.test", Dictionary{{"name", "Ann Lee"}, {"image", image("Ann")}}},
      {"pia@example.test", Dictionary{{"name", "Pia Pipe"}, {"image", image("Pia")}}},
      {"solo@example.test", Dictionary{{"image", image("-")}}},
      {"zed@example.test", Dictionary{{"name", " Zed"}, {"image", image("Zed")}}},
  };
  EXPECT_EQ(Value(LMSessionForms::getArrayOfAddressBookEmailAddressesNamesAndContactIDs()), Value(byAddress));

  const Dictionary everything{
      {"0",
       Dictionary{
           {"name", "Bob "}, {"image", image("Bob")}, {"phonedict", Dictionary{{"other", "5550199"}}}}},
      {"1", Dictionary{{"name", "Gil Garbage"},
                       {"image", image("Gil")},
                       {"emaildict", Dictionary{{"other", "gil@example.test"}}}}},
      {"2", Dictionary{{"name", "Hal Huge"},
                       {"image", image("Hal")},
                       {"emaildict", Dictionary{{"work", "hal@example.test"}}}}},
      {"3", Dictionary{{"name", "Ivy Ingram"},
                       {"image", image("Ivy")},
                       {"emaildict", Dictionary{{"home", "ivy@example.test"}}}}},
      {"4",
       Dictionary{{"name", "Ann Lee"},
                  {"image", image("Ann")},
                  {"emaildict", Dictionary{{"home", "ann@example.test"}, {"work", "ann.lee@example.test"}}},
                  {"phonedict", Dictionary{{"mobile", "5550100"}, {"home fax", "5550101"}}}}},
      {"5", Dictionary{{"name", "Pia Pipe"},
                       {"image", image("Pia")},
                       {"emaildict", Dictionary{{"work", "pia@example.test"}}}}},
      {"7", Dictionary{{"name", " Zed"},
                       {"image", image("Zed")},
                       {"emaildict",
                        Dictionary{{"work", "zed@example.test"}, {"home", "zed@home.example.test"}}}}},
  };
  EXPECT_EQ(Value(LMSessionForms::getArrayOfContactsWith(15, 4)), Value(everything));

  // Without e-mail addresses only the people with a phone number are left.
  const Dictionary numbers{
      {"0",
       Dictionary{
           {"name", "Bob "}, {"image", image("Bob")}, {"phonedict", Dictionary{{"other", "5550199"}}}}},
      {"4", Dictionary{{"name", "Ann Lee"},
                       {"image", image("Ann")},
                       {"phonedict", Dictionary{{"mobile", "5550100"}, {"home fax", "5550101"}}}}},
  };
  EXPECT_EQ(Value(LMSessionForms::getArrayOfContactsWith(13, 4)), Value(numbers));
}

TEST_F(LMContactsTest, AContactsPictureIsDrawnOnceTheBookIsReadAndItsThemeSourceStandsInForNone) {
  const struct {
    const char* email;
    uint32_t drawn;  // the middle pixel
  } cases[] = {
      {"ann@example.test", opaque("FF0000")},   // the card's picture
      {"zed@example.test", opaque("00FF00")},   // a file the card links to
      {"gil@example.test", opaque("A8B0C0")},   // a picture that does not decode: the theme source
      {"hal@example.test", opaque("A8B0C0")},   // one over the screens' limits
      {"ivy@example.test", opaque("A8B0C0")},   // a file over the size limit
      {"pia@example.test", opaque("A8B0C0")},   // a pipe
      {"solo@example.test", opaque("A8B0C0")},  // no picture
  };
  // The picture links as the session gives them, by e-mail address.
  const Value contacts(LMSessionForms::getArrayOfAddressBookEmailAddressesNamesAndContactIDs());
  Array items;
  Dictionary element;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string id = "p" + std::to_string(i);
    items.push_back(Dictionary{{"id", id},
                               {"type", "image"},
                               {"x", 40.0 * double(i)},
                               {"y", 0},
                               {"w", 40},
                               {"h", 40},
                               {"themesrc", PICTURE_IMAGE}});
    element[id] = contacts[cases[i].email]["image"];
  }
  const auto view =
      host::ui::make<LMSkinnedView>(client(), element, Dictionary{{"items", items}},
                                    host::Rect{0, 0, 40.0f * std::size(cases), 40}, nullptr, false);
  m_window->addSubview(view);
  // The book is read in the run loop's turns; meanwhile every item shows its theme source.
  auto image = drawn(*view);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_TRUE(near(pixel(*image, 40 * int(i) + 20, 20), opaque("A8B0C0")));
  turn();
  ASSERT_FALSE(view->needsDisplay());
  bool changed = false, redrawAsked = false;
  host::NotificationCenter::defaultCenter().addObserver(this, host::AddressBook::PHOTOS_CHANGED_NOTIFICATION,
                                                        nullptr, [&](const host::Notification&) {
                                                          changed = true;
                                                          redrawAsked = view->needsDisplay();
                                                        });
  const bool read = turnUntil([&] {
    m_clock.advance(10 * 1000);
    return changed;
  });
  host::NotificationCenter::defaultCenter().removeObserver(this);
  ASSERT_TRUE(read);
  EXPECT_TRUE(redrawAsked);
  image = drawn(*view);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].email);
    EXPECT_TRUE(near(pixel(*image, 40 * int(i) + 20, 20), cases[i].drawn));
  }
}

}  // namespace
