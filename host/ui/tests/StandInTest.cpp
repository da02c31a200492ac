#include "ControllerTestSupport.h"
#include "SmsHandler.h"

#include <host/ui/BitmapContext.h>
#include <host/ui/GameCenterViewControllers.h>
#include <host/ui/ImagePickerController.h>
#include <host/ui/MessageComposeViewController.h>
#include <host/ui/TableView.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

using host::Point;
using host::ui::AchievementViewController;
using host::ui::ImagePickerController;
using host::ui::ImagePickerInfo;
using host::ui::LeaderboardViewController;
using host::ui::make;
using host::ui::MessageComposeViewController;
using host::ui::Ref;
using host::ui::View;
using host::ui::ViewController;

// Logs every answer of the three stand-ins.
class Answers : public host::ui::ImagePickerControllerDelegate,
                public host::ui::MessageComposeViewControllerDelegate,
                public host::ui::LeaderboardViewControllerDelegate,
                public host::ui::AchievementViewControllerDelegate {
 public:
  std::string log;
  // The last picked pictures, kept so that a test can compare them after the callback has
  // returned.
  ImagePickerInfo info;

  void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController&,
                                                          const ImagePickerInfo& picked) override {
    info = picked;
    // The width tells which picture was read: one 12 points wide gives "picked:12 ", or
    // "picked:12:edited " when an edited image came with it.
    log += "picked:" + std::to_string(int(picked.originalImage->size().width)) +
           (picked.editedImage ? ":edited " : " ");
  }
  void imagePickerControllerDidCancel(ImagePickerController&) override { log += "cancelled "; }
  void messageComposeViewControllerDidFinishWithResult(MessageComposeViewController&, int result) override {
    log += "composed:" + std::to_string(result) + " ";
  }
  void leaderboardViewControllerDidFinish(LeaderboardViewController&) override { log += "leaderboard:done "; }
  void achievementViewControllerDidFinish(AchievementViewController&) override {
    log += "achievements:done ";
  }
};

class StandInTest : public uitest::ControllerTest {
 protected:
  Answers answers;
  Ref<ViewController> root = make<ViewController>();
  // Of this test alone: tests run in parallel processes.
  std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                 ("standin-library-" + std::to_string(getpid()) + "-" +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());

  void SetUp() override {
    window.addSubview(root->view());
    // Clears what an earlier process with the same number may have left behind.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    // Both are static settings and would otherwise carry over into the next test of this process.
    ImagePickerController::setLibraryFolder("");
    MessageComposeViewController::setSender(MessageComposeViewController::Sender::NONE);
    std::filesystem::remove_all(folder);
    ControllerTest::TearDown();
  }
  void writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  // Turns the loop until another answer came (within a generous bound).
  bool turnUntilAnswered() {
    // Only an answer that comes after this point counts, so call this straight after the action,
    // before turning the loop.
    const size_t before = answers.log.size();
    return hosttest::waitFor([&] {
      turn();
      return answers.log.size() > before;
    });
  }
  // The window point in the middle of the stand-in's row (0 = the bar's button, 1... the rows).
  static Point pressPoint(const ViewController& controller, size_t subview) {
    // The index goes straight into the view's subviews, so it depends on the order in which the
    // screen adds them. The cast is there because view() is called on a non-const controller.
    const View& target = *const_cast<ViewController&>(controller).view()->subviews()[subview];
    return target.convertPoint({target.bounds().width / 2, target.bounds().height / 2}, nullptr);
  }
};

// The library and the album are offered whether the folder of --photo-library is one or not (the
// picker then says what is missing, see ImagePickerSourcesTest).
TEST_F(StandInTest, ImageLibraryIsOfferedWhateverTheFolderGiven) {
  using Source = ImagePickerController::SourceType;
  // One path that does not exist and one that is an empty folder.
  for (const auto& given : {folder / "missing", folder}) {
    ImagePickerController::setLibraryFolder(given.string());
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(Source::SOURCE_PHOTO_LIBRARY));
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(Source::SOURCE_SAVED_PHOTOS_ALBUM));
  }
}

TEST_F(StandInTest, ImagePickerAnswersWithTheChosenPictureOrCancels) {
  host::ui::BitmapContext bitmap({12, 8}, 1);
  writeFile("b.PNG", bitmap.makeImage()->pngData());
  writeFile("a-broken.jpg", {0xff, 0xd8, 0xff, 0x00});
  writeFile("notes.txt", {'x'});
  ImagePickerController::setLibraryFolder(folder.string());
  // The capital extension is accepted, the text file is left out, and the four-byte picture is
  // listed even though it holds no whole image. The names come in sorted order, which the row
  // tapped below relies on.
  EXPECT_EQ(ImagePickerController::libraryFiles(), (std::vector<std::string>{"a-broken.jpg", "b.PNG"}));

  Ref<ImagePickerController> picker = make<ImagePickerController>();
  picker->setDelegate(&answers);
  EXPECT_EQ(picker->mediaTypes(), std::vector<std::string>{"public.image"});
  root->presentModalViewController(picker, false);
  turn();
  // The list's second row; the file is read on a thread of its own.
  const auto& list = dynamic_cast<host::ui::TableView&>(*picker->view()->subviews()[1]);
  // Index 1 is b.PNG, as a-broken.jpg sorts before it.
  const host::Rect row = inWindow(*list.cellForRow({0, 1}));
  tap({row.midX(), row.midY()});
  ASSERT_TRUE(turnUntilAnswered());
  EXPECT_EQ(answers.log, "picked:12 ");
  picker->setAllowsEditing(true);
  // A name that leads out of the folder is refused with false, and no answer follows: the log
  // below gains just one entry.
  EXPECT_FALSE(picker->pickFile("../b.PNG"));
  EXPECT_TRUE(picker->pickFile("b.PNG"));
  ASSERT_TRUE(turnUntilAnswered());
  EXPECT_EQ(answers.log, "picked:12 picked:12:edited ");
  // Nothing is really edited: with editing allowed, the same picture object is given as both.
  EXPECT_EQ(answers.info.editedImage.get(), answers.info.originalImage.get());
  // The picker is still on screen after two answers, so it does not dismiss itself; its bar button
  // then cancels without a turn of the loop.
  tap(pressPoint(*picker, 0));
  EXPECT_EQ(answers.log, "picked:12 picked:12:edited cancelled ");
}

TEST_F(StandInTest, ComposerAnswersByItsButtonsOrFailsWithoutTextMessages) {
  MessageComposeViewController::setSender(MessageComposeViewController::Sender::STAND_IN);
  // Subview 0, the bar's button, gives result 0 and subview 3 gives result 1. A new composer is
  // made for each press.
  for (size_t button : {0, 3}) {
    Ref<MessageComposeViewController> composer = make<MessageComposeViewController>();
    composer->setMessageComposeDelegate(&answers);
    composer->setRecipients({"555 0100"});
    composer->setBody("Join me");
    root->presentModalViewController(composer, false);
    turn();
    tap(pressPoint(*composer, button));
    root->dismissModalViewControllerAnimated(false);
  }
  turn();
  EXPECT_EQ(answers.log, "composed:0 composed:1 ");

  answers.log.clear();
  MessageComposeViewController::setSender(MessageComposeViewController::Sender::NONE);
  EXPECT_FALSE(MessageComposeViewController::canSendText());
  Ref<MessageComposeViewController> composer = make<MessageComposeViewController>();
  composer->setMessageComposeDelegate(&answers);
  root->presentModalViewController(composer, true);
  // The presentation has to keep the composer alive from here on, or the answer below would never
  // come.
  composer = nullptr;
  // The failure is not reported from inside the presenting call but on the next turn, so the
  // caller is never called back in the middle of it.
  EXPECT_EQ(answers.log, "");
  turn();
  EXPECT_EQ(answers.log, "composed:2 ");
}

// By default the composer sends through the desktop's program for sms: URIs (SmsHandler.h), asked in
// a process of the test's own: SENT once the program has the message, FAILED when it cannot start.
class DesktopComposerTest : public StandInTest {
 protected:
  const hosttest::SmsHandler handler{hosttest::testFolder()};

  void SetUp() override {
    StandInTest::SetUp();
    // In this style the child starts the test program anew and runs the test, set-up included, up
    // to the EXPECT_EXIT instead of carrying on from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    handler.install();
    MessageComposeViewController::setSender(MessageComposeViewController::Sender::DESKTOP);
  }

  // Presses Send, once the handler's program went when programGone, and exits with the answer.
  void composeAndSend(bool programGone) {
    // Asked before the program may be removed, so that a composer can be offered and still fail to
    // send.
    const bool offered = MessageComposeViewController::canSendText();
    Ref<MessageComposeViewController> composer = make<MessageComposeViewController>();
    composer->setMessageComposeDelegate(&answers);
    composer->setRecipients({"+15550100", "+15550199"});
    composer->setBody("Join me");
    root->presentModalViewController(composer, false);
    turn();
    if (programGone) handler.removeProgram();
    tap(pressPoint(*composer, 3));
    // Exit codes: 9 when the composer was not offered, 0 when sent, 2 when failed, 1 for no answer
    // or any other. The answer must have come within the tap, as the loop is not turned again.
    // _exit ends the child at once, without destructors or TearDown.
    _exit(!offered ? 9 : answers.log == "composed:1 " ? 0 : answers.log == "composed:2 " ? 2 : 1);
  }
};

TEST_F(DesktopComposerTest, SendHandsTheMessageToTheDesktopsProgramForSmsUris) {
  EXPECT_EXIT(composeAndSend(false), ::testing::ExitedWithCode(0), "");
  // Recipients are joined by a comma and the space in the body becomes %20. The child sent the
  // message; the parent reads here what the program was handed.
  EXPECT_EQ("sms:+15550100,+15550199?body=Join%20me\n", handler.handed());
}

TEST_F(DesktopComposerTest, SendFailsWhenTheProgramCannotStart) {
  // The text is looked for in what the child wrote to its standard error.
  EXPECT_EXIT(composeAndSend(true), ::testing::ExitedWithCode(2), "text message not sent");
}

TEST_F(StandInTest, ComposerIsNotOfferedWithoutTheDesktopsProgramForSmsUris) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Made but not installed, unlike in the fixture above.
  const hosttest::SmsHandler noHandler(hosttest::testFolder());
  MessageComposeViewController::setSender(MessageComposeViewController::Sender::DESKTOP);
  EXPECT_EXIT(_exit(MessageComposeViewController::canSendText() ? 1 : 0), ::testing::ExitedWithCode(0), "");
}

TEST_F(StandInTest, GameCenterScreensFinishWithDone) {
  Ref<LeaderboardViewController> leaderboard = make<LeaderboardViewController>();
  leaderboard->setCategory("level1");
  leaderboard->setLeaderboardDelegate(&answers);
  root->presentModalViewController(leaderboard, false);
  EXPECT_EQ(root->modalViewController(), leaderboard.get());
  turn();
  tap(pressPoint(*leaderboard, 0));
  Ref<AchievementViewController> achievements = make<AchievementViewController>();
  achievements->setAchievementDelegate(&answers);
  // Called directly, on a controller that was never presented: the answer does not depend on being
  // on screen.
  achievements->done();
  EXPECT_EQ(answers.log, "leaderboard:done achievements:done ");
}

}  // namespace
