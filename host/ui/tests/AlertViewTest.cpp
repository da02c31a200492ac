#include "ControllerTestSupport.h"

#include <host/AlertView.h>
#include <host/ui/AlertView.h>
#include <host/ui/Picture.h>
#include <host/ui/Renderer.h>

namespace {

using host::Point;
using host::Rect;
using host::ui::AlertView;
using host::ui::make;
using host::ui::Ref;
using host::ui::View;
using uitest::expectRect;
using uitest::LoggingView;

// Logs "clicked:<index>:<title>" and "dismissed:<index>".
class AlertLog : public host::ui::AlertViewDelegate {
 public:
  std::string log;
  void alertViewClickedButtonAtIndex(AlertView& alert, int index) override {
    log += "clicked:" + std::to_string(index) + ":" + alert.buttonTitleAtIndex(index) + " ";
  }
  void alertViewDidDismissWithButtonIndex(AlertView&, int index) override {
    log += "dismissed:" + std::to_string(index) + " ";
  }
};

class AlertViewTest : public uitest::ControllerTest {
 protected:
  AlertLog answers;

  Ref<AlertView> incoming() {
    return make<AlertView>("Incoming Notification", "A message", &answers, "Cancel",
                           std::vector<std::string>{"OK"});
  }
  // The middle of button index of a shown alert, in window points.
  static Point buttonCentre(const AlertView& alert, int index) {
    const View& button = *alert.subviews()[size_t(index)];
    return button.convertPoint({button.bounds().width / 2, button.bounds().height / 2}, nullptr);
  }
};

TEST_F(AlertViewTest, ButtonIndicesAndTitles) {
  Ref<AlertView> alert = incoming();
  EXPECT_EQ(alert->addButtonWithTitle("Later"), 2);
  EXPECT_EQ(alert->numberOfButtons(), 3);
  EXPECT_EQ(alert->cancelButtonIndex(), 0);
  EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
  EXPECT_EQ(alert->buttonTitleAtIndex(0), "Cancel");
  EXPECT_EQ(alert->buttonTitleAtIndex(1), "OK");
  EXPECT_EQ(alert->buttonTitleAtIndex(2), "Later");
  EXPECT_EQ(alert->buttonTitleAtIndex(3), "");
  EXPECT_EQ(alert->buttonTitleAtIndex(-1), "");

  Ref<AlertView> noCancel = make<AlertView>("t", "", nullptr, "", std::vector<std::string>{"Yes", "No"});
  EXPECT_EQ(noCancel->cancelButtonIndex(), -1);
  EXPECT_EQ(noCancel->firstOtherButtonIndex(), 0);
  EXPECT_EQ(noCancel->buttonTitleAtIndex(1), "No");
}

TEST_F(AlertViewTest, PressedButtonsAnswerWithTheirIndex) {
  for (int index : {0, 1}) {
    answers.log.clear();
    Ref<AlertView> alert = incoming();
    alert->show();
    const Point centre = buttonCentre(*alert, index);
    alert = nullptr;  // the shown alert keeps itself
    tap(centre);
    EXPECT_EQ(answers.log, index == 0 ? "clicked:0:Cancel dismissed:0 " : "clicked:1:OK dismissed:1 ");
    EXPECT_EQ(window.subviews().size(), 0u);
  }
}

TEST_F(AlertViewTest, ModalOverEverythingUntilAnswered) {
  Ref<LoggingView> below = make<LoggingView>("below", Rect{0, 0, 320, 480}, log);
  window.addSubview(below);
  Ref<AlertView> alert = incoming();
  alert->show();
  window.addSubview(make<View>());  // added later, still the alert is above what came before
  tap({5, 5});
  tap({160, 240});
  EXPECT_EQ(log, "");
  EXPECT_EQ(answers.log, "");
  EXPECT_TRUE(alert->isVisible());

  alert->tapButton(5);  // no such button
  EXPECT_TRUE(alert->isVisible());
  alert->dismissWithClickedButtonIndex(0, false);
  EXPECT_EQ(answers.log, "dismissed:0 ");
  alert->tapButton(1);  // gone: nothing more
  EXPECT_EQ(answers.log, "dismissed:0 ");
  tap({5, 5});
  EXPECT_EQ(log, "below:began below:ended ");
}

TEST_F(AlertViewTest, TurnedWithTheStatusBarAndShown) {
  Ref<AlertView> alert = incoming();
  alert->show();
  const Rect upright = alert->bounds();
  EXPECT_EQ(upright.width, 284);
  expectRect(alert->frame(), {18, 240 - upright.height / 2, 284, upright.height});
  host::Application::shared().setStatusBarOrientation(host::INTERFACE_LANDSCAPE_LEFT);
  // Centred in the window, turned: the box now stands on its side.
  expectRect(inWindow(*alert), {160 - upright.height / 2, 98, upright.height, 284});
  // The OK button (right of Cancel in the interface) is nearer the window's top under -pi/2.
  EXPECT_LT(buttonCentre(*alert, 1).y, buttonCentre(*alert, 0).y);
  tap(buttonCentre(*alert, 1));
  EXPECT_EQ(answers.log, "clicked:1:OK dismissed:1 ");

  // Drawn: the screen dimmed around the box, the box's own colour inside.
  incoming()->show();
  turn();
  host::ui::Picture picture(320, 480);
  host::ui::Renderer::render(window, picture, 1);
  EXPECT_EQ(picture.pixel(5, 5) >> 24, 102u);      // 0.4 black
  EXPECT_GT(picture.pixel(160, 250) >> 24, 200u);  // the box
}

}  // namespace

namespace {

// The game's alerts go through the UI's alert once the UI's window exists.
TEST_F(AlertViewTest, GameAlertsAnswerThroughTheWindowsAlert) {
  ASSERT_TRUE(host::Application::shared().isHeadless());
  host::AlertView::setHeadlessAnswer("Retry");
  int answer = -1;
  size_t shownInWindow = 0;
  host::AlertView("Game Center", "unreachable", "OK", {"Retry"}).show([&](int index) {
    answer = index;
    shownInWindow = window.subviews().size();
  });
  EXPECT_EQ(answer, -1) << "never inside show";
  turn();
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(shownInWindow, 1u);
  EXPECT_TRUE(window.subviews().empty());
  host::AlertView::setHeadlessAnswer("");
}

}  // namespace
