#include <host/LocationManager.h>
#include <host/RunLoop.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using host::Location;
using host::LocationManager;

struct RecordingDelegate : host::LocationManagerDelegate {
  std::vector<std::string> reports;
  void locationManagerDidUpdateToLocation(LocationManager&, const Location& location,
                                          const std::optional<Location>& previous) override {
    reports.push_back(std::to_string(location.latitude) + " " + std::to_string(location.longitude) +
                      (previous ? " again" : " first"));
  }
};

class LocationManagerTest : public ::testing::Test {
 protected:
  LocationManager manager;
  RecordingDelegate delegate;

  void SetUp() override { manager.setDelegate(&delegate); }
  void TearDown() override { LocationManager::setFixedLocation(std::nullopt); }
  static void turn() { host::RunLoop::main().runPending(); }
};

TEST_F(LocationManagerTest, WithoutAFixedLocationServicesAreOffAndNothingIsReported) {
  EXPECT_FALSE(LocationManager::locationServicesEnabled());
  manager.startUpdatingLocation();
  EXPECT_TRUE(manager.isUpdating());
  turn();
  EXPECT_TRUE(delegate.reports.empty());
}

TEST_F(LocationManagerTest, AStartedManagerReportsTheFixedLocationOnALaterTurn) {
  LocationManager::setFixedLocation(Location{51.5, -0.25});
  EXPECT_TRUE(LocationManager::locationServicesEnabled());
  manager.startUpdatingLocation();
  manager.startUpdatingLocation();  // already running: one report
  EXPECT_TRUE(delegate.reports.empty());
  turn();
  EXPECT_EQ(delegate.reports, std::vector<std::string>{"51.500000 -0.250000 first"});

  // Stopped before its report came: nothing; started again, the report names the earlier one.
  manager.stopUpdatingLocation();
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
    LocationManager shortLived;
    shortLived.setDelegate(&delegate);
    shortLived.startUpdatingLocation();
  }
  turn();
  EXPECT_TRUE(delegate.reports.empty());
}

TEST_F(LocationManagerTest, CoordinatesOutOfRangeAreRefused) {
  for (const Location& bad : {Location{90.5, 0}, Location{-91, 0}, Location{0, 180.1}, Location{0, -181}})
    EXPECT_THROW(LocationManager::setFixedLocation(bad), std::invalid_argument);
  EXPECT_FALSE(LocationManager::locationServicesEnabled());
  EXPECT_NO_THROW(LocationManager::setFixedLocation(Location{-90, 180}));
}

}  // namespace
