/*
 * Applies one set of options to the shared application and checks each service through its own
 * interface: the photo folder and message sender through getters, the alert and the sign-in
 * through callbacks that must both arrive before they are checked. Applying fresh options then has
 * to undo the first set.
 */
#include "HostTestSupport.h"

#include <host/AlertView.h>
#include <host/Application.h>
#include <host/GameKit.h>
#include <host/ui/ImagePickerController.h>
#include <host/ui/MessageComposeViewController.h>

#include <gtest/gtest.h>

#include <optional>

// The services above the core take their options as the application applies them, and the
// defaults applied again put them back.
TEST(ApplicationOptionsTest, TheServicesAboveTheCoreTakeTheirOptions) {
  host::Application& application = host::Application::shared();
  host::Options options;
  options.headless = true;
  options.alertAnswer = "Rate";
  options.photoLibrary = "/pictures";
  options.textMessages = true;
  options.gameCenterError = host::GameKit::NOT_SUPPORTED;
  application.applyOptions(options);

  EXPECT_EQ("/pictures", host::ui::ImagePickerController::libraryFolder());
  EXPECT_EQ(host::ui::MessageComposeViewController::Sender::STAND_IN,
            host::ui::MessageComposeViewController::sender());
  // An index of -1 means no answer yet. The preset answer "Rate" is the one button after "Later",
  // so index 1 is expected.
  int answer = -1;
  host::AlertView("Like it?", "", "Later", {"Rate"}).show([&](int index) { answer = index; });
  std::optional<host::GameKit::Error> signInError;
  bool signedIn = false;
  host::GameKit::shared().authenticate([&](const std::optional<host::GameKit::Error>& error) {
    signInError = error;
    signedIn = true;
  });
  ASSERT_TRUE(hosttest::runUntil([&] { return answer >= 0 && signedIn; }));
  EXPECT_EQ(1, answer);
  ASSERT_TRUE(signInError.has_value());
  EXPECT_EQ(host::GameKit::NOT_SUPPORTED, signInError->code);

  // The new object carries none of the earlier settings, so headless is set again.
  options = host::Options();
  options.headless = true;
  application.applyOptions(options);
  EXPECT_EQ("", host::ui::ImagePickerController::libraryFolder());
  EXPECT_EQ(host::ui::MessageComposeViewController::Sender::DESKTOP,
            host::ui::MessageComposeViewController::sender());
}
