/*
 * Drives a LocationManager and reads what its delegate recorded, first with a fixed location, then
 * with a mock GeoClue2 on a private system bus. Reports arrive on a later turn of the main loop,
 * so a test starts the manager, turns the loop or runs the buses until a condition holds, and only
 * then looks at the delegate. The fixed location and the following of the service belong to the
 * class rather than to one manager, so each fixture undoes them after its test.
 */
#include <host/Clock.h>
#include <host/LocationManager.h>
#include <host/Paths.h>
#include <host/RunLoop.h>

#include "DBusTestSupport.h"
#include "HostTestSupport.h"

#include "../source/DBusClient.h"

#include <gtest/gtest.h>

#include <memory>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using host::Location;
using host::LocationManager;

struct RecordingDelegate : host::LocationManagerDelegate {
  // Kept as text with the six decimals of std::to_string, so latitude 51.5 reads "51.500000"; the
  // last word tells whether an earlier location was handed over too.
  std::vector<std::string> reports;
  std::vector<host::LocationError> failures;
  void locationManagerDidUpdateToLocation(LocationManager&, const Location& location,
                                          const std::optional<Location>& previous) override {
    reports.push_back(std::to_string(location.latitude) + " " + std::to_string(location.longitude) +
                      (previous ? " again" : " first"));
  }
  void locationManagerDidFail(LocationManager&, const host::LocationError& error) override {
    failures.push_back(error);
  }
};

class LocationManagerTest : public ::testing::Test {
 protected:
  LocationManager manager;
  RecordingDelegate delegate;

  void SetUp() override { manager.setDelegate(&delegate); }
  // The fixed location is static and would outlast the test: services would then be on for a
  // following test that expects them off.
  void TearDown() override { LocationManager::setFixedLocation(std::nullopt); }
  static void turn() { host::RunLoop::main().runPending(); }
};

TEST_F(LocationManagerTest, WithoutAFixedLocationServicesAreOffAndNothingIsReported) {
  EXPECT_FALSE(LocationManager::locationServicesEnabled());
  manager.startUpdatingLocation();
  // Updating means that the manager was asked to run, not that a location can be had, so it holds
  // with services off.
  EXPECT_TRUE(manager.isUpdating());
  turn();
  EXPECT_TRUE(delegate.reports.empty());
}

TEST_F(LocationManagerTest, AStartedManagerReportsTheFixedLocationOnALaterTurn) {
  LocationManager::setFixedLocation(Location{51.5, -0.25});
  EXPECT_TRUE(LocationManager::locationServicesEnabled());
  manager.startUpdatingLocation();
  manager.startUpdatingLocation();  // already running: one report
  // The start itself must not call the delegate; the report waits for the turn below.
  EXPECT_TRUE(delegate.reports.empty());
  turn();
  EXPECT_EQ(delegate.reports, std::vector<std::string>{"51.500000 -0.250000 first"});

  // Stopped before its report came: nothing; started again, the report names the earlier one.
  manager.stopUpdatingLocation();
  // This start may queue a report that the next stop has to cancel. Had it got through, the turn
  // would leave two reports instead of one.
  manager.startUpdatingLocation();
  manager.stopUpdatingLocation();
  turn();
  EXPECT_FALSE(manager.isUpdating());
  EXPECT_EQ(delegate.reports.size(), 1u);
  manager.startUpdatingLocation();
  turn();
  EXPECT_EQ(delegate.reports.back(), "51.500000 -0.250000 again");
}

TEST_F(LocationManagerTest, AManagerGoneBeforeItsReportIsNotCalled) {
  LocationManager::setFixedLocation(Location{10, 20});
  {
    // The manager goes at the end of the block with its report still due. The delegate outlives
    // it, so a stray call would show up in the reports.
    LocationManager shortLived;
    shortLived.setDelegate(&delegate);
    shortLived.startUpdatingLocation();
  }
  turn();
  EXPECT_TRUE(delegate.reports.empty());
}

TEST_F(LocationManagerTest, CoordinatesOutOfRangeAreRefused) {
  // Each location breaks one limit: latitude lies within 90 degrees either way, longitude within
  // 180. The limits themselves are allowed, as -90 and 180 show below.
  for (const Location& bad : {Location{90.5, 0}, Location{-91, 0}, Location{0, 180.1}, Location{0, -181}})
    EXPECT_THROW(LocationManager::setFixedLocation(bad), std::invalid_argument);
  // A refused location must not be stored, not even in part, or services would count as enabled
  // here.
  EXPECT_FALSE(LocationManager::locationServicesEnabled());
  EXPECT_NO_THROW(LocationManager::setFixedLocation(Location{-90, 180}));
}

const char GEOCLUE_SERVICE[] = "org.freedesktop.GeoClue2";
const char GEOCLUE_MANAGER[] = "/org/freedesktop/GeoClue2/Manager";
const char GEOCLUE_CLIENT[] = "/org/freedesktop/GeoClue2/Client/1";
const char GEOCLUE_CLIENT_INTERFACE[] = "org.freedesktop.GeoClue2.Client";
const char MOCK_INTERFACE[] = "org.freedesktop.DBus.Mock";

// GeoClue2 played by a python3-dbusmock template of ours (tests/data/geoclue2_mock.py) on a private
// system bus, followed by the location service.
class GeoClueTest : public LocationManagerTest {
 protected:
  // Declared before the bus and the log because both are built from it, and members are
  // initialised in the order of their declaration.
  const std::string m_folder = hosttest::testFolder();
  hosttest::PrivateSystemBus m_bus{m_folder};
  hosttest::LogCapture m_log{m_folder + "/log.txt"};

  // Runs after the test's own mock service is gone but while the bus still exists, as members are
  // destroyed later. The manager stops first, then the following of the service, and the base
  // class clears the fixed location last.
  void TearDown() override {
    manager.stopUpdatingLocation();
    LocationManager::stopFollowingLocationService();
    LocationManagerTest::TearDown();
  }

  std::unique_ptr<hosttest::MockService> startGeoClue() {
    return std::make_unique<hosttest::MockService>(m_bus, m_folder, VE_TEST_DATA_DIR "/geoclue2_mock.py",
                                                   GEOCLUE_SERVICE);
  }
  static void moveTo(hosttest::MockService& geoClue, double latitude, double longitude) {
    geoClue.send(GEOCLUE_MANAGER, MOCK_INTERFACE, "SetLocation", g_variant_new("(dd)", latitude, longitude));
  }
  // Waits for at least this many reports, then demands exactly this many, so a surplus report that
  // came during the wait fails the test as well.
  bool reported(size_t count) {
    return hosttest::runWithBusesUntil([&] { return delegate.reports.size() >= count; }) &&
           delegate.reports.size() == count;
  }
  // Polls instead of asking once, since the answer changes only after messages have crossed the
  // bus.
  static bool servicesBecome(bool enabled) {
    return hosttest::runWithBusesUntil([&] { return LocationManager::locationServicesEnabled() == enabled; });
  }
};

TEST_F(GeoClueTest, AStartedManagerGetsTheFirstFixAndEachLaterOne) {
  const auto geoClue = startGeoClue();
  // The mock gets its position before anyone follows it, so a first fix is ready when the manager
  // starts.
  moveTo(*geoClue, 60.25, 24.75);
  LocationManager::followLocationService();
  ASSERT_TRUE(servicesBecome(true));
  // Set before the start, so that the service's client is expected to carry it: these 1000 metres
  // come out as accuracy level 6 below.
  manager.setDesiredAccuracy(1000);
  manager.startUpdatingLocation();
  ASSERT_TRUE(reported(1));
  EXPECT_EQ(delegate.reports[0], "60.250000 24.750000 first");
  // The test owns the reference it gets and must drop it. The assertion leaves the test on null,
  // so the unref is reached only with a value.
  GVariant* desktopId = geoClue->property(GEOCLUE_CLIENT, GEOCLUE_CLIENT_INTERFACE, "DesktopId");
  ASSERT_TRUE(desktopId);
  EXPECT_EQ(g_variant_get_string(desktopId, nullptr), host::Paths::applicationName());
  g_variant_unref(desktopId);
  GVariant* accuracy = geoClue->property(GEOCLUE_CLIENT, GEOCLUE_CLIENT_INTERFACE, "RequestedAccuracyLevel");
  ASSERT_TRUE(accuracy);
  EXPECT_EQ(g_variant_get_uint32(accuracy), 6u) << "a street's: about a kilometre";
  g_variant_unref(accuracy);

  moveTo(*geoClue, 1000, 24.75);  // a position out of range is left out, with a line in the log
  // The good position follows the bad one on the same path: once it has come as report two, the
  // bad one has demonstrably been passed over.
  moveTo(*geoClue, -33.5, 151.25);
  ASSERT_TRUE(reported(2));
  EXPECT_EQ(delegate.reports[1], "-33.500000 151.250000 again");
  EXPECT_EQ(m_log.count("GeoClue2 gave a position without a valid latitude and longitude"), 1u)
      << m_log.text();

  // Stopped, the service's client is stopped too: no more fixes come.
  manager.stopUpdatingLocation();
  ASSERT_TRUE(hosttest::runWithBusesUntil([&] {
    GVariant* active = geoClue->property(GEOCLUE_CLIENT, GEOCLUE_CLIENT_INTERFACE, "Active");
    // A property that could not be read counts as not yet stopped, so the wait goes on; each round
    // drops its own reference.
    const bool stopped = active && !g_variant_get_boolean(active);
    if (active) g_variant_unref(active);
    return stopped;
  }));
  EXPECT_TRUE(delegate.failures.empty());
}

TEST_F(GeoClueTest, AFixedLocationOverridesIt) {
  const auto geoClue = startGeoClue();
  moveTo(*geoClue, 60.25, 24.75);
  LocationManager::followLocationService();
  // The service has a position of its own, 60.25 and 24.75, and is already followed; the fixed
  // location set afterwards must still win.
  LocationManager::setFixedLocation(Location{10, 20});
  manager.startUpdatingLocation();
  ASSERT_TRUE(reported(1));
  EXPECT_EQ(delegate.reports[0], "10.000000 20.000000 first");
}

TEST_F(GeoClueTest, ARefusedStartGoesToTheDelegateAndTurnsServicesOffUntilAStartSucceeds) {
  const auto geoClue = startGeoClue();
  // Makes the mock refuse a start with this error name and message. The name has to come out as
  // DENIED, the message in both the delegate's description and the log.
  geoClue->send(GEOCLUE_MANAGER, MOCK_INTERFACE, "FailStart",
                g_variant_new("(ss)", "org.freedesktop.DBus.Error.AccessDenied", "the user said no"));
  moveTo(*geoClue, 60.25, 24.75);
  LocationManager::followLocationService();
  manager.startUpdatingLocation();
  ASSERT_TRUE(hosttest::runWithBusesUntil([&] { return !delegate.failures.empty(); }));
  EXPECT_EQ(delegate.failures[0].code, host::LocationError::DENIED);
  EXPECT_NE(delegate.failures[0].description.find("the user said no"), std::string::npos);
  EXPECT_FALSE(LocationManager::locationServicesEnabled());
  EXPECT_TRUE(m_log.contains("location: GeoClue2 did not start: the user said no; location services are off"))
      << m_log.text();
  // The mock did have a position, but a refused start must not let it through.
  EXPECT_TRUE(delegate.reports.empty());

  geoClue->send(GEOCLUE_MANAGER, MOCK_INTERFACE, "FailStart", g_variant_new("(ss)", "", ""));
  // The stop goes first so that the next start is a new attempt even if the manager still counts
  // as updating after the refusal. Its success turns services on again and adds no failure.
  manager.stopUpdatingLocation();
  manager.startUpdatingLocation();
  ASSERT_TRUE(reported(1));
  EXPECT_TRUE(LocationManager::locationServicesEnabled());
  EXPECT_EQ(delegate.failures.size(), 1u);
}

TEST_F(GeoClueTest, WithoutItServicesAreOffAndItsLeavingIsAFailure) {
  // This clock moves only when the test advances it, which puts the log's interval under the
  // test's control. It is declared before the object that installs it and so outlives it.
  host::ManualClock clock;
  const host::ScopedClock installed(clock);
  LocationManager::followLocationService();
  manager.startUpdatingLocation();
  ASSERT_TRUE(
      hosttest::runWithBusesUntil([&] { return m_log.contains("GeoClue2 is not on the system bus"); }));
  EXPECT_FALSE(LocationManager::locationServicesEnabled());

  const auto geoClue = startGeoClue();  // it comes later: the manager is served from then on
  moveTo(*geoClue, 60.25, 24.75);
  ASSERT_TRUE(reported(1));
  EXPECT_TRUE(LocationManager::locationServicesEnabled());
  clock.advance(host::dbus::LOG_INTERVAL_MICROS);  // the next line about it may go
  geoClue->stop();
  ASSERT_TRUE(hosttest::runWithBusesUntil([&] { return !delegate.failures.empty(); }));
  EXPECT_EQ(delegate.failures[0].code, host::LocationError::LOCATION_UNKNOWN);
  EXPECT_FALSE(LocationManager::locationServicesEnabled());
  EXPECT_EQ(m_log.count("location: GeoClue2 left the system bus; location services are off"), 1u)
      << m_log.text();

  // Back and gone again at once: a failure all the same, but no line before the log's interval.
  startGeoClue()->stop();
  ASSERT_TRUE(hosttest::runWithBusesUntil([&] { return delegate.failures.size() >= 2; }));
  // One line for the service missing at first and one for its first departure; the clock has not
  // moved since, so the second departure adds none.
  EXPECT_EQ(m_log.count("GeoClue2"), 2u) << m_log.text();
}

}  // namespace
