#include "EditingKeyCases.h"
#include "UiTestSupport.h"

#include <host/Clock.h>
#include <host/Pasteboard.h>
#include <host/RunLoop.h>
#include <host/View.h>
#include <host/ui/Picture.h>
#include <host/ui/Renderer.h>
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

// The editing keys work as in a desktop's field (the cases a web page's fields are held to too):
// copies go to the pasteboard, and pastes come from there.
TEST_F(TextFieldTest, TheEditingKeysWorkAsInADesktopsField) {
  tap({20, 20});
  for (const edittest::Case& c : edittest::cases()) {
    SCOPED_TRACE(c.name);
    field->setText("");
    field->setSecureTextEntry(c.secure);
    host::Pasteboard::setString(edittest::PASTEBOARD_BEFORE);
    for (const edittest::Step& step : c.steps) {
      if (step.key)
        TextInput::pressKey(*step.key, step.held);
      else
        TextInput::typeText(step.text);
    }
    EXPECT_EQ(field->text(), c.text);
    EXPECT_EQ(host::Pasteboard::string(), c.pasteboard);
  }
}

// One line takes no line breaks: a paste leaves them out; nothing to paste leaves the selection.
TEST_F(TextFieldTest, APasteLeavesOutLineBreaks) {
  tap({20, 20});
  TextInput::typeText("ab");
  TextInput::pressKey(KeyInput::Key::LEFT);
  host::Pasteboard::setString("12\n34\r\n");
  TextInput::pressKey(KeyInput::Key::PASTE);
  EXPECT_EQ(field->text(), "a1234b");
  host::Pasteboard::setString("\n");
  TextInput::pressKey(KeyInput::Key::SELECT_ALL);
  TextInput::pressKey(KeyInput::Key::PASTE);
  EXPECT_EQ(field->text(), "a1234b");
}

// While the field is edited the window shows its selection on the selection's colour, behind its
// text.
TEST_F(TextFieldTest, TheSelectionIsShown) {
  host::ui::Picture picture{320, 480};
  // How many of the field's pixels the window shows in the selection's colour.
  const auto selectionShown = [&] {
    turn();
    host::ui::Renderer::render(window, picture, 1);
    int pixels = 0;
    for (int y = 10; y < 40; ++y)
      for (int x = 10; x < 210; ++x) pixels += bool(uitest::pixelNear(picture, x, y, 0xffb3d7ff));
    return pixels;
  };
  tap({20, 20});
  TextInput::typeText("mmmm");
  EXPECT_EQ(selectionShown(), 0);
  TextInput::pressKey(KeyInput::Key::SELECT_ALL);
  const int all = selectionShown();
  EXPECT_GT(all, 200);
  TextInput::pressKey(KeyInput::Key::RIGHT);
  EXPECT_EQ(selectionShown(), 0);
  TextInput::pressKey(KeyInput::Key::LEFT, {true, false});  // the last m
  const int last = selectionShown();
  EXPECT_GT(last, 20);
  EXPECT_LT(last, all / 2);
  field->resignFirstResponder();
  EXPECT_EQ(selectionShown(), 0);
}

}  // namespace
