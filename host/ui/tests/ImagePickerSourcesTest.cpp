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
#include <host/ui/Label.h>
#include <host/ui/Picture.h>
#include <host/ui/Renderer.h>
#include <host/ui/TableView.h>

#include <cairo.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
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
  // The first view of class T in view's tree, or null.
  template <class T>
  static T* find(host::ui::View& view) {
    if (auto* found = dynamic_cast<T*>(&view)) return found;
    for (const Ref<host::ui::View>& subview : view.subviews())
      if (T* found = find<T>(*subview)) return found;
    return nullptr;
  }
  // How many files the picker's screen lists.
  static int listed(ImagePickerController& picker) {
    const auto* list = find<host::ui::TableView>(*picker.view());
    return list ? list->numberOfRows(0) : 0;
  }
  // What the picker's screen says instead of a list.
  static std::string note(ImagePickerController& picker) {
    const auto* label = find<host::ui::Label>(*picker.view());
    return label ? label->text() : "";
  }
  // Presses the row of the list, scrolled into view first, and waits for the picker's answer.
  void pressListed(ImagePickerController& picker, int row) {
    host::ui::TableView& list = *find<host::ui::TableView>(*picker.view());
    list.scrollToRow({0, row}, host::ui::TableView::SCROLL_NONE, false);
    turn();
    const host::ui::View* cell = list.cellForRow({0, row});
    ASSERT_TRUE(cell);
    tap(cell->convertPoint({cell->bounds().width / 2, cell->bounds().height / 2}, nullptr));
    ASSERT_TRUE(turnUntil([&] { return !m_answers.log.empty(); }));
  }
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
    EXPECT_EQ(0, listed(*picker)) << "the Pictures folder is not listed while the desktop's dialog serves";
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
  ASSERT_TRUE(turnUntil([&] { return listed(*picker) == 1; }));
  EXPECT_EQ(1u,
            m_log.count("file chooser: org.freedesktop.portal.Desktop left the session bus; the program's "
                        "own picker serves"));
  pressListed(*picker, 0);
  EXPECT_EQ("picked:12 ", m_answers.log);
}

// Without a portal the picker lists the Pictures folder (one line on the log says so), read on a
// thread of its own: a file that is no picture, larger than the bound (refused from its size,
// unread), or a picture of more pixels than the decoder takes, picks nothing and says why in one
// line.
TEST_F(ImagePickerSourcesTest, PicturesFolderWithoutThePortal) {
  std::ofstream(m_folder + "/Pictures/a-notes.png") << "not a picture";
  // A valid picture padded to the bound reads; one byte more is refused.
  writePicture(m_folder + "/Pictures/b-at-the-bound.png", 14);
  std::filesystem::resize_file(m_folder + "/Pictures/b-at-the-bound.png",
                               ImagePickerController::MAX_FILE_BYTES);
  std::filesystem::copy_file(m_folder + "/Pictures/b-at-the-bound.png",
                             m_folder + "/Pictures/c-too-large.png");
  std::filesystem::resize_file(m_folder + "/Pictures/c-too-large.png",
                               ImagePickerController::MAX_FILE_BYTES + 1);
  // A valid PNG of 8 pixels more than 2^24 (one bit a pixel: a small file).
  cairo_surface_t* manyPixels = cairo_image_surface_create(CAIRO_FORMAT_A1, 8193, 2048);
  ASSERT_EQ(cairo_surface_write_to_png(manyPixels, (m_folder + "/Pictures/d-many-pixels.png").c_str()),
            CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(manyPixels);
  Ref<ImagePickerController> picker = present(ImagePickerController::SOURCE_PHOTO_LIBRARY);
  ASSERT_TRUE(turnUntil([&] { return listed(*picker) == 5; }));
  EXPECT_EQ(1u, m_log.count("file chooser: org.freedesktop.portal.Desktop is not on the session bus"));

  const struct {
    int row;
    const char* answer;
    std::string line;
  } cases[] = {
      {0, "", "image picker: a-notes.png is not a readable PNG or JPEG picture"},
      {1, "picked:14 ", ""},
      {2, "", "image picker: c-too-large.png cannot be read (larger than 33554432 bytes)"},
      {3, "", "image picker: d-many-pixels.png is too large: 8193 x 2048 pixels, more than 16777216"},
      {4, "picked:12 ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    m_answers.log.clear();
    if (c.line.empty()) {
      pressListed(*picker, c.row);
    } else {
      const size_t before = m_log.count(c.line);
      host::ui::View& cell = *find<host::ui::TableView>(*picker->view())->cellForRow({0, c.row});
      tap(cell.convertPoint({cell.bounds().width / 2, cell.bounds().height / 2}, nullptr));
      ASSERT_TRUE(turnUntil([&] { return m_log.count(c.line) == before + 1; })) << m_log.text();
    }
    EXPECT_EQ(c.answer, m_answers.log);
  }
}

// With nothing to list, the picker's screen says what is missing, drawn in the middle of it; the
// library and the album are offered all the same, as a desktop has files.
TEST_F(ImagePickerSourcesTest, NothingToListIsSaid) {
  EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerController::SOURCE_PHOTO_LIBRARY));
  std::filesystem::create_directories(m_folder + "/empty");
  const struct {
    std::string pictures;
    std::string library;
    std::string note;
  } cases[] = {
      {m_folder + "/missing", "",
       "No pictures to choose from: the desktop's file chooser (its XDG desktop portal) is not running, and "
       "there is no Pictures folder at " +
           m_folder +
           "/missing. Start the game with --photo-library DIR to "
           "choose from the pictures in DIR."},
      {"", "", "and there is no Pictures folder. Start"},
      {m_folder + "/empty", "", "There are no PNG or JPEG pictures in " + m_folder + "/empty."},
      {m_folder + "/Pictures", m_folder + "/missing",
       "No pictures to choose from: " + m_folder + "/missing, given by --photo-library, is not a folder."},
      {m_folder + "/Pictures", m_folder + "/empty",
       "There are no PNG or JPEG pictures in " + m_folder + "/empty."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    host::Paths::setPicturesDirectory(c.pictures);
    ImagePickerController::setLibraryFolder(c.library);
    Ref<ImagePickerController> picker = present(ImagePickerController::SOURCE_SAVED_PHOTOS_ALBUM);
    ASSERT_TRUE(turnUntil([&] { return !note(*picker).empty(); }));
    EXPECT_NE(note(*picker).find(c.note), std::string::npos) << note(*picker);
    EXPECT_EQ(0, listed(*picker));
    // Drawn: white text across the middle of the sheet.
    turn();
    host::ui::Picture picture(320, 480);
    host::ui::Renderer::render(window, picture, 1);
    int white = 0;
    for (int y = 180; y < 300; ++y)
      for (int x = 20; x < 300; ++x) white += (picture.pixel(x, y) & 0xffffff) == 0xffffff;
    EXPECT_GT(white, 100);
    m_root->dismissModalViewControllerAnimated(false);
  }
  ImagePickerController::setLibraryFolder("");
}

// A folder of 20,000 pictures is listed in a table that has views only for the rows in view: the
// memory the list takes stays small (one view of 320 x 44 points was 227 KB drawn), and the last
// picture is reached by scrolling.
TEST_F(ImagePickerSourcesTest, ALargeFolderIsListedInBoundedMemoryAndEveryPictureIsReached) {
  const int FILES = 20000;
  const std::string library = m_folder + "/library";
  std::filesystem::create_directories(library);
  for (int i = 0; i < FILES - 1; ++i) {
    char name[32];
    snprintf(name, sizeof name, "/%05d.png", i);
    close(open((library + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  }
  writePicture(library + "/last.png", 16);
  ImagePickerController::setLibraryFolder(library);
  const auto heap = [] {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
  };
  const size_t before = heap();
  Ref<ImagePickerController> picker = present(ImagePickerController::SOURCE_PHOTO_LIBRARY);
  ASSERT_EQ(FILES, listed(*picker));
  host::ui::Picture picture(320, 480);
  host::ui::Renderer::render(window, picture, 2);
  const std::function<size_t(const host::ui::View&)> views = [&](const host::ui::View& view) {
    size_t count = 1;
    for (const Ref<host::ui::View>& subview : view.subviews()) count += views(*subview);
    return count;
  };
  EXPECT_LT(views(*picker->view()), 60u);
  EXPECT_LT(int64_t(heap()) - int64_t(before), int64_t(32) << 20);

  pressListed(*picker, FILES - 1);
  EXPECT_EQ("picked:16 ", m_answers.log);
  ImagePickerController::setLibraryFolder("");
}

// The camera is offered only where a capture device is; without one, a photo ends the pick as
// Cancel does. (tests/CameraTest.cpp takes pictures through the capture path.)
TEST_F(ImagePickerSourcesTest, CameraOnlyWhereThereIsOne) {
  const bool hasCamera = !host::camera::firstCaptureDevice().empty();
  EXPECT_EQ(hasCamera, ImagePickerController::isSourceTypeAvailable(ImagePickerController::SOURCE_CAMERA));
  if (hasCamera) GTEST_SKIP() << "this machine has a camera";
  Ref<ImagePickerController> picker = present(ImagePickerController::SOURCE_CAMERA);
  ASSERT_EQ(2u, picker->view()->subviews().size()) << "the bar's button and one row";
  const host::ui::View& row = *picker->view()->subviews()[1];
  tap(row.convertPoint({row.bounds().width / 2, row.bounds().height / 2}, nullptr));
  ASSERT_TRUE(turnUntil([&] { return !m_answers.log.empty(); }));
  EXPECT_EQ("cancelled ", m_answers.log);
  EXPECT_TRUE(m_log.contains("image picker: no photo from the camera: there is no camera"));
}

}  // namespace
