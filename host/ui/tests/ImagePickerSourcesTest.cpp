// Where the picker's pictures come from: the desktop's file chooser through the XDG desktop portal
// (a python3-dbusmock portal on a private session bus), the Pictures folder without one, the
// camera.

#include "ControllerTestSupport.h"
#include "DBusTestSupport.h"
#include "HostTestSupport.h"

#include <host/Camera.h>
#include <host/Paths.h>
#include <host/ui/BitmapContext.h>
#include <host/ui/ImagePickerController.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

using host::ui::ImagePickerController;
using host::ui::make;
using host::ui::Ref;

const char* const PORTAL = "org.freedesktop.portal.Desktop";
const char* const PORTAL_PATH = "/org/freedesktop/portal/desktop";

class Answers : public host::ui::ImagePickerControllerDelegate {
 public:
  std::string log;
  void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController&,
                                                          const host::ui::ImagePickerInfo& picked) override {
    log += "picked:" + std::to_string(picked.originalImage->pixelWidth()) + " ";
  }
  void imagePickerControllerDidCancel(ImagePickerController&) override { log += "cancelled "; }
};

class ImagePickerSourcesTest : public uitest::ControllerTest {
 protected:
  std::string m_folder = hosttest::testFolder();
  std::unique_ptr<hosttest::PrivateSessionBus> m_bus =
      std::make_unique<hosttest::PrivateSessionBus>(m_folder);
  hosttest::LogCapture m_log{m_folder + "/log.txt"};
  Ref<host::ui::ViewController> m_root = make<host::ui::ViewController>();
  Answers m_answers;

  void SetUp() override {
    window.addSubview(m_root->view());
    host::Paths::setPicturesDirectory(m_folder + "/Pictures");
    writePicture(m_folder + "/Pictures/photo.png", 12);
  }
  void TearDown() override {
    host::Paths::setPicturesDirectory("");
    ControllerTest::TearDown();
  }

  static void writePicture(const std::string& path, int width) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const std::vector<uint8_t> png = host::ui::BitmapContext({float(width), 8}, 1).makeImage()->pngData();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  }
  std::unique_ptr<hosttest::MockService> startPortal() {
    return std::make_unique<hosttest::MockService>(*m_bus, m_folder, VE_TEST_DATA_DIR "/portal_mock.py",
                                                   PORTAL);
  }
  static void setAnswer(hosttest::MockService& portal, int response, std::vector<std::string> uris) {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
    for (const std::string& uri : uris) g_variant_builder_add(&list, "s", uri.c_str());
    portal.send(PORTAL_PATH, "org.freedesktop.DBus.Mock", "SetAnswer",
                g_variant_new("(ias)", response, &list));
  }
  // What a method of the mock's own interface answers, as text.
  static std::string mockAnswer(hosttest::MockService& portal, const char* method) {
    GVariant* answer = portal.call(PORTAL_PATH, "org.freedesktop.DBus.Mock", method, nullptr);
    if (!answer) return "";
    gchar* text = g_variant_print(answer, FALSE);
    const std::string printed = text;
    g_free(text);
    g_variant_unref(answer);
    return printed;
  }
  // Turns the loop, the clock moving on, until done() holds (within the generous bound).
  bool turnUntil(const std::function<bool()>& done) {
    return hosttest::waitFor([&] {
      turn(10);
      return done();
    });
  }
  Ref<ImagePickerController> present(ImagePickerController::SourceType source) {
    Ref<ImagePickerController> picker = make<ImagePickerController>();
    picker->setSourceType(source);
    picker->setDelegate(&m_answers);
    m_root->presentModalViewController(picker, false);
    turn();
    return picker;
  }
  // The picker's screen: its button's and rows' titles are not kept, their count is.
  static size_t rows(ImagePickerController& picker) { return picker.view()->subviews().size() - 1; }
};

// The library and the album come from the desktop's dialog, which the portal is asked for with
// the picture types; what the user chose there is picked, anything else ends the pick as Cancel.
TEST_F(ImagePickerSourcesTest, DesktopFileChooserGivesThePicture) {
  auto portal = startPortal();
  writePicture(m_folder + "/chosen one.png", 20);
  std::ofstream(m_folder + "/notes.png") << "not a picture";
  const std::string chosen = "file://" + m_folder + "/chosen%20one.png";
  struct Case {
    const char* what;
    int response;
    std::vector<std::string> uris;
    const char* answer;
  };
  for (const Case& c : std::vector<Case>{
           {"chosen", 0, {chosen}, "picked:20 "},
           {"cancelled", 1, {}, "cancelled "},
           {"failed", 2, {}, "cancelled "},
           {"no file", 0, {}, "cancelled "},
           {"not a local file", 0, {"https://example.test/a.png"}, "cancelled "},
           {"a file of another host", 0, {"file://otherhost" + m_folder + "/chosen%20one.png"}, "cancelled "},
           {"a file of this one", 0, {"file://localhost" + m_folder + "/chosen%20one.png"}, "picked:20 "},
           {"not a picture", 0, {"file://" + m_folder + "/notes.png"}, "cancelled "},
           {"an answer of another type", -2, {}, "cancelled "}}) {
    SCOPED_TRACE(c.what);
    m_answers.log.clear();
    setAnswer(*portal, c.response, c.uris);
    Ref<ImagePickerController> picker = present(ImagePickerController::SOURCE_SAVED_PHOTOS_ALBUM);
    ASSERT_TRUE(turnUntil([&] { return !m_answers.log.empty(); }));
    EXPECT_EQ(c.answer, m_answers.log);
    EXPECT_EQ(0u, rows(*picker)) << "the Pictures folder is not listed while the desktop's dialog serves";
    m_root->dismissModalViewControllerAnimated(false);
  }
  EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerController::SOURCE_PHOTO_LIBRARY));

  const std::string printed = mockAnswer(*portal, "LastOptions");
  for (const char* part : {"'multiple': <false>", "'modal': <true>", "'handle_token': <'ve_picture_",
                           "(uint32 1, 'image/png'), (1, 'image/jpeg')", "'title': <'Saved Photos'>"})
    EXPECT_NE(printed.find(part), std::string::npos) << part << " in " << printed;
}

// The portal failing its call, or a picker that goes while the dialog is open (the portal is told
// to close it, and no answer comes).
TEST_F(ImagePickerSourcesTest, DialogRefusedOrLeftOpen) {
  auto portal = startPortal();
  portal->send(PORTAL_PATH, "org.freedesktop.DBus.Mock", "FailOpen",
               g_variant_new("(s)", "org.freedesktop.portal.Error.NotAllowed"));
  present(ImagePickerController::SOURCE_PHOTO_LIBRARY);
  ASSERT_TRUE(turnUntil([&] { return !m_answers.log.empty(); }));
  EXPECT_EQ("cancelled ", m_answers.log);
  EXPECT_TRUE(m_log.contains("file chooser: the portal did not open its dialog (refused)"));
  m_root->dismissModalViewControllerAnimated(false);
  portal->send(PORTAL_PATH, "org.freedesktop.DBus.Mock", "FailOpen", g_variant_new("(s)", ""));

  setAnswer(*portal, -1, {});
  m_answers.log.clear();
  {
    Ref<ImagePickerController> picker = present(ImagePickerController::SOURCE_PHOTO_LIBRARY);
    ASSERT_TRUE(turnUntil(
        [&] { return mockAnswer(*portal, "LastOptions").find("handle_token") != std::string::npos; }));
    m_root->dismissModalViewControllerAnimated(false);
  }
  ASSERT_TRUE(
      turnUntil([&] { return mockAnswer(*portal, "Closed").find("/request/") != std::string::npos; }));
  turn(100);
  EXPECT_EQ("", m_answers.log);
}

// A portal that leaves the bus while its dialog is open answers nothing more: the picker lists the
// Pictures folder instead, as the log says.
TEST_F(ImagePickerSourcesTest, PortalLeavingWhileItsDialogIsOpen) {
  auto portal = startPortal();
  setAnswer(*portal, -1, {});
  Ref<ImagePickerController> picker = present(ImagePickerController::SOURCE_PHOTO_LIBRARY);
  ASSERT_TRUE(turnUntil(
      [&] { return mockAnswer(*portal, "LastOptions").find("handle_token") != std::string::npos; }));
  portal->stop();
  ASSERT_TRUE(turnUntil([&] { return rows(*picker) == 1; }));
  EXPECT_EQ(1u,
            m_log.count("file chooser: org.freedesktop.portal.Desktop left the session bus; the program's "
                        "own picker serves"));
  EXPECT_TRUE(picker->pickFile("photo.png"));
  EXPECT_EQ("picked:12 ", m_answers.log);
}

// Without a portal the picker lists the Pictures folder (one line on the log says so), and
// without either there is no library; there is no camera on this machine.
TEST_F(ImagePickerSourcesTest, PicturesFolderWithoutThePortal) {
  Ref<ImagePickerController> picker = present(ImagePickerController::SOURCE_PHOTO_LIBRARY);
  ASSERT_TRUE(turnUntil([&] { return rows(*picker) == 1; }));
  EXPECT_EQ(1u, m_log.count("file chooser: org.freedesktop.portal.Desktop is not on the session bus"));
  EXPECT_TRUE(picker->pickFile("photo.png"));
  EXPECT_EQ("picked:12 ", m_answers.log);
  EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerController::SOURCE_SAVED_PHOTOS_ALBUM));
  host::Paths::setPicturesDirectory(m_folder + "/missing");
  EXPECT_FALSE(
      ImagePickerController::isSourceTypeAvailable(ImagePickerController::SOURCE_SAVED_PHOTOS_ALBUM));
  // The folder of --photo-library replaces both.
  ImagePickerController::setLibraryFolder(m_folder + "/Pictures");
  EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerController::SOURCE_SAVED_PHOTOS_ALBUM));
  ImagePickerController::setLibraryFolder("");
}

// The camera is offered only where a capture device is; without one, a photo ends the pick as
// Cancel does. (tests/CameraTest.cpp takes pictures through the capture path.)
TEST_F(ImagePickerSourcesTest, CameraOnlyWhereThereIsOne) {
  const bool hasCamera = !host::camera::firstCaptureDevice().empty();
  EXPECT_EQ(hasCamera, ImagePickerController::isSourceTypeAvailable(ImagePickerController::SOURCE_CAMERA));
  if (hasCamera) GTEST_SKIP() << "this machine has a camera";
  Ref<ImagePickerController> picker = present(ImagePickerController::SOURCE_CAMERA);
  ASSERT_EQ(1u, rows(*picker));
  const host::ui::View& row = *picker->view()->subviews()[1];
  tap(row.convertPoint({row.bounds().width / 2, row.bounds().height / 2}, nullptr));
  ASSERT_TRUE(turnUntil([&] { return !m_answers.log.empty(); }));
  EXPECT_EQ("cancelled ", m_answers.log);
  EXPECT_TRUE(m_log.contains("image picker: no photo from the camera: there is no camera"));
}

}  // namespace
