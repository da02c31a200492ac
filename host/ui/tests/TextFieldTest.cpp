#include "UiTestSupport.h"

#include <host/Clock.h>
#include <host/RunLoop.h>
#include <host/View.h>
#include <host/ui/TextField.h>
#include <host/ui/TextInput.h>
#include <host/ui/Window.h>

namespace {

using host::Rect;
using host::ui::KeyInput;
using host::ui::make;
using host::ui::Ref;
using host::ui::TextField;
using host::ui::TextInput;
using host::ui::TextRange;
using host::ui::Touch;

// Logs each delegate call; refuses changes that insert "x".
class Logger : public host::ui::TextFieldDelegate {
 public:
  std::string log;
  bool resignOnReturn = false;

  bool shouldBeginEditing(TextField&) override { return note("shouldBegin"); }
  void didBeginEditing(TextField&) override { note("didBegin"); }
  bool shouldChangeCharacters(TextField&, TextRange range, const std::string& replacement) override {
    note("change(" + std::to_string(range.location) + "," + std::to_string(range.length) + ",'" +
         replacement + "')");
    return replacement != "x";
  }
  bool shouldReturn(TextField& field) override {
    note("shouldReturn");
    if (resignOnReturn) field.resignFirstResponder();
    return true;
  }
  bool shouldEndEditing(TextField&) override { return note("shouldEnd"); }
  void didEndEditing(TextField&) override { note("didEnd"); }

 private:
  bool note(const std::string& what) {
    log += what + " ";
    return true;
  }
};

class TextFieldTest : public uitest::PhoneWindowTest {
 protected:
  Logger logger;
  Ref<TextField> field = make<TextField>(Rect{10, 10, 200, 30});

  void SetUp() override {
    window.addSubview(field);
    field->setDelegate(&logger);
  }
  void TearDown() override {
    field->setDelegate(nullptr);
    field->resignFirstResponder();
    turn();
  }
};

TEST_F(TextFieldTest, TheDelegateHearsEditingInOrderWithUtf16Ranges) {
  tap({20, 20});
  EXPECT_TRUE(field->isFirstResponder());
  EXPECT_EQ(TextInput::target(), field.get());
  // "é" is one unit, the emoji two: ranges count UTF-16 units.
  TextInput::typeText("\xc3\xa9");
  TextInput::typeText("\xf0\x9f\x98\x80");
  TextInput::typeText("x");  // refused
  TextInput::typeText("b");
  EXPECT_EQ(field->text(),
            "\xc3\xa9\xf0\x9f\x98\x80"
            "b");
  EXPECT_EQ(field->caret(), 4u);
  TextInput::pressKey(KeyInput::Key::LEFT);
  TextInput::pressKey(KeyInput::Key::BACKSPACE);  // the emoji
  TextInput::pressKey(KeyInput::Key::HOME);
  TextInput::pressKey(KeyInput::Key::DELETE);  // the é
  EXPECT_EQ(field->text(), "b");
  logger.resignOnReturn = true;
  TextInput::pressKey(KeyInput::Key::RETURN);
  EXPECT_FALSE(field->isFirstResponder());
  EXPECT_EQ(logger.log,
            "shouldBegin didBegin change(0,0,'\xc3\xa9') change(1,0,'\xf0\x9f\x98\x80') change(3,0,'x') "
            "change(3,0,'b') change(1,2,'') change(0,1,'') shouldReturn shouldEnd didEnd ");
}

TEST_F(TextFieldTest, TappingElsewhereKeepsEditingAndSetTextAsksNothing) {
  tap({20, 20});
  tap({300, 400});
  EXPECT_TRUE(field->isEditing());
  field->setText("abc");
  EXPECT_EQ(field->caret(), 3u);
  EXPECT_EQ(logger.log, "shouldBegin didBegin ");
}

TEST_F(TextFieldTest, SecureFieldsShowABulletPerCharacter) {
  field->setSecureTextEntry(true);
  field->setText("p\xc3\xa4ss");
  EXPECT_EQ(field->displayedText(), "\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2");
  EXPECT_EQ(field->text(), "p\xc3\xa4ss");
}

}  // namespace
