/*
 * Checks the application base class without a shell: its touch list, key table, data paths and
 * quit request, and its registration as the one current application. The fixture creates a StubApp
 * on a stub OS for each test and deletes it through App::deleteApp.
 */
#include "NullOSInterface.h"
#include "ShellTestSupport.h"

#include <framework/App.h>
#include <io/AppDataInputStream.h>
#include <io/IOException.h>

#include <gtest/gtest.h>

namespace {

using framework::App;
using framework::TouchEvent;
using shelltest::StubApp;

// Answers "/bundle" as its data path and grants the mouse capture.
class StubOS : public grtest::NullOSInterface {
 public:
  StubOS() { dataPath = "/bundle"; }
  bool captureMouse(bool) override { return true; }
};

class AppTest : public ::testing::Test {
 protected:
  StubOS os;
  // Declared after os, whose address it takes. The application is deleted in TearDown, while os
  // still exists.
  StubApp* app = new StubApp(&os);
  void TearDown() override { App::deleteApp(); }

  std::vector<intptr_t> touchIds() const {
    std::vector<intptr_t> ids;
    for (const TouchEvent& t : app->touches()) ids.push_back(t.id);
    return ids;
  }
};

TEST_F(AppTest, TouchListKeepsBeganOrderAndMatchesByIdentity) {
  app->touchBegan(TouchEvent(1, 0, 0));
  app->touchBegan(TouchEvent(2, 0, 0));
  app->touchBegan(TouchEvent(1, 5, 5));  // a second entry with the same identity
  app->touchBegan(TouchEvent(3, 0, 0));
  // Changes only the first entry with identity 1: the list holds 1 at (7, 8), then 2, then 1 still
  // at (5, 5), then 3.
  app->touchMoved(TouchEvent(1, 7, 8));
  EXPECT_EQ(app->touches()[0].x, 7);
  EXPECT_EQ(app->touches()[2].x, 5);
  app->touchEnded(TouchEvent(2, 0, 0));  // the middle one of three distinct touches
  EXPECT_EQ(touchIds(), std::vector<intptr_t>({1, 1, 3}));
  app->touchEnded(TouchEvent(1, 0, 0));  // only the first of the two
  EXPECT_EQ(touchIds(), std::vector<intptr_t>({1, 3}));
  // An identity that is not in the list neither adds an entry nor removes one.
  app->touchMoved(TouchEvent(9, 1, 1));
  app->touchEnded(TouchEvent(9, 1, 1));
  EXPECT_EQ(touchIds(), std::vector<intptr_t>({1, 3}));
}

TEST_F(AppTest, ActivationEitherWayClearsKeysAndTouches) {
  for (bool active : {true, false}) {
    app->setKeyDown(App::KEY_LBUTTON, true);
    app->setKeyDown(App::KEY_ALT, true);
    app->touchBegan(TouchEvent(1, 0, 0));
    app->activate(active);
    EXPECT_FALSE(app->isKeyDown(App::KEY_LBUTTON));
    EXPECT_FALSE(app->isKeyDown(App::KEY_ALT));
    EXPECT_TRUE(app->touches().isEmpty());
  }
}

TEST_F(AppTest, KeyCodesOutsideTheTableAreIgnored) {
  // Just below the table, the first code past its end, and far beyond it.
  const App::KeyType outside[] = {App::KeyType(-1), App::KEY_COUNT, App::KeyType(1000)};
  for (App::KeyType key : outside) {
    app->setKeyDown(key, true);
    EXPECT_FALSE(app->isKeyDown(key));
    EXPECT_STREQ(App::toString(key), "");
  }
  // The ignored writes must not have marked a real key as down either.
  for (int key = 0; key < App::KEY_COUNT; ++key) EXPECT_FALSE(app->isKeyDown(App::KeyType(key))) << key;
}

TEST_F(AppTest, KeyNames) {
  EXPECT_STREQ(App::toString(App::KEY_NONE), "NONE");
  EXPECT_STREQ(App::toString(App::KEY_Z), "Z");
  // The plain numbers pin positions in the key table: a key inserted before one of them would
  // shift the names.
  EXPECT_STREQ(App::toString(App::KeyType(57)), "LBUTTON");
  EXPECT_STREQ(App::toString(App::KeyType(60)), "0");
  EXPECT_STREQ(App::toString(App::KEY_VOLUME_UP), "VOLUME_UP");
  EXPECT_STREQ(App::toString(App::KeyType(88)), "KEY_ALT");
}

TEST_F(AppTest, PathsJoinTheBundleTheDataPathAndTheName) {
  app->setDataPath("data_iphone");
  EXPECT_STREQ(app->path("/gamelogic.lua").c_str(), "/bundle/data_iphone/gamelogic.lua");
  // The ".." takes away "levels", and the slash that begins the name above is not doubled.
  EXPECT_STREQ(app->path("levels/../sounds/a.wav").c_str(), "/bundle/data_iphone/sounds/a.wav");
  os.dataPath = "";
  app->setDataPath("");
  EXPECT_STREQ(app->path("x.png").c_str(), "x.png");
}

TEST_F(AppTest, QuitIsRememberedForTheShell) {
  EXPECT_FALSE(app->quitRequested());
  app->quit(3);
  EXPECT_TRUE(app->quitRequested());
}

// Reads App::get() once the base class is built but before its own constructor has finished.
struct RegisteringApp : StubApp {
  App* seenInConstructor;
  explicit RegisteringApp(framework::OSInterface* os) : StubApp(os), seenInConstructor(App::get()) {}
};

// Stands outside the fixture, which would already have made an application of its own.
TEST(AppSingletonTest, RegisteredDuringConstructionAndGoneAfterDeleteApp) {
  StubOS os;
  bool deleted = false;
  RegisteringApp* app = new RegisteringApp(&os);
  app->deletedFlag = &deleted;
  EXPECT_EQ(app->seenInConstructor, app);
  EXPECT_TRUE(App::initialized());
  // Deleting the application must also reset this root. A failed open names the path it tried, so
  // the root would show up in the message if it were still set.
  io::AppDataInputStream::setRootPath("/shell-test-root");
  App::deleteApp();
  EXPECT_TRUE(deleted);
  EXPECT_EQ(App::get(), nullptr);
  try {
    io::AppDataInputStream stream("no-such-file-here");
    FAIL() << "opened a missing file";
  } catch (const io::IOException& e) {
    EXPECT_EQ(std::string(e.getMessage().format().c_str()).find("/shell-test-root"), std::string::npos);
  }
  App::deleteApp();  // without an application: nothing
}

}  // namespace
