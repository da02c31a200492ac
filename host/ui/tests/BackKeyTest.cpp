// The Back key in the UI: the last to take it is asked first, and one that cannot go back passes it
// on; presented screens and popovers take it while they show.
#include "ControllerTestSupport.h"

#include <host/ui/BackKey.h>
#include <host/ui/ImagePickerController.h>
#include <host/ui/PopoverController.h>

namespace {

using host::ui::BackKey;
using host::ui::make;
using host::ui::Ref;
using host::ui::ViewController;

class BackKeyTest : public uitest::ControllerTest {
 protected:
  std::string log;
  // A taker that logs its name and answers as told.
  BackKey::Taker taker(const std::string& name, bool goesBack) {
    return [this, name, goesBack] {
      log += name + " ";
      return goesBack;
    };
  }
};

TEST_F(BackKeyTest, TheFrontTakerIsAskedFirstAndOneThatCannotPassesTheKeyOn) {
  int first, second, third;
  EXPECT_FALSE(BackKey::press()) << "nothing takes it: the game's";
  BackKey::take(&first, taker("first", true));
  BackKey::take(&second, taker("second", true));
  BackKey::take(&third, taker("third", false));
  EXPECT_TRUE(BackKey::press());
  EXPECT_EQ(log, "third second ");

  log.clear();
  BackKey::take(&first, taker("first", true));  // in front again
  BackKey::release(&second);
  EXPECT_TRUE(BackKey::press());
  EXPECT_EQ(log, "first ");

  log.clear();
  BackKey::release(&first);
  EXPECT_FALSE(BackKey::press());
  EXPECT_EQ(log, "third ");
  BackKey::release(&third);
  BackKey::release(&third);  // twice: nothing
}

// A taker that lets another go while it goes back: the one let go is not asked.
TEST_F(BackKeyTest, ATakerLetGoWhileTheKeyIsAnsweredIsNotAsked) {
  int front, behind;
  BackKey::take(&behind, taker("behind", true));
  BackKey::take(&front, [&] {
    log += "front ";
    BackKey::release(&front);
    BackKey::release(&behind);
    return false;
  });
  EXPECT_FALSE(BackKey::press());
  EXPECT_EQ(log, "front ");
}

// A presented screen is dismissed as its Cancel would; a picker tells its delegate it was
// cancelled; once dismissed, neither takes the key.
TEST_F(BackKeyTest, APresentedScreenIsCancelled) {
  struct PickerLog : host::ui::ImagePickerControllerDelegate {
    std::string log;
    void imagePickerControllerDidFinishPickingMediaWithInfo(host::ui::ImagePickerController&,
                                                            const host::ui::ImagePickerInfo&) override {}
    void imagePickerControllerDidCancel(host::ui::ImagePickerController& picker) override {
      log += "cancelled ";
      picker.dismissModalViewControllerAnimated(false);
    }
  } pickerLog;
  Ref<ViewController> root = make<ViewController>();
  window.addSubview(root->view());
  root->presentModalViewController(make<ViewController>(), false);
  EXPECT_TRUE(BackKey::press());
  EXPECT_EQ(root->modalViewController(), nullptr);
  EXPECT_FALSE(BackKey::press());

  Ref<host::ui::ImagePickerController> picker = make<host::ui::ImagePickerController>();
  picker->setDelegate(&pickerLog);
  root->presentModalViewController(picker, false);
  EXPECT_TRUE(BackKey::press());
  EXPECT_EQ(pickerLog.log, "cancelled ");
  EXPECT_FALSE(BackKey::press());
}

// A popover goes as a touch outside it would, when its delegate lets it; otherwise the key goes on
// to what was shown before it.
TEST_F(BackKeyTest, APopoverGoesWhenItsDelegateLetsIt) {
  struct Delegate : host::ui::PopoverControllerDelegate {
    bool allows = false;
    std::string log;
    bool popoverControllerShouldDismissPopover(host::ui::PopoverController&) override { return allows; }
    void popoverControllerDidDismissPopover(host::ui::PopoverController&) override { log += "dismissed "; }
  } delegate;
  int screens;
  BackKey::take(&screens, taker("screens", true));
  Ref<host::ui::PopoverController> popover = make<host::ui::PopoverController>(make<ViewController>());
  popover->setDelegate(&delegate);
  popover->presentPopoverFromRect({10, 10, 20, 20}, &window, host::ui::POPOVER_ARROW_ANY, false);

  EXPECT_TRUE(BackKey::press());
  EXPECT_EQ(log, "screens ");
  EXPECT_TRUE(popover->isPopoverVisible());

  log.clear();
  delegate.allows = true;
  EXPECT_TRUE(BackKey::press());
  EXPECT_EQ(delegate.log, "dismissed ");
  EXPECT_EQ(log, "");
  EXPECT_FALSE(popover->isPopoverVisible());
  EXPECT_TRUE(BackKey::press());
  EXPECT_EQ(log, "screens ") << "the popover let the key go";
  BackKey::release(&screens);
}

}  // namespace
