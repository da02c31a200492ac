/*
 * Exercises the theme store from unpacking an archive to answering for skins, colours, images and
 * capabilities. Most tests zip a few entries into a bundle folder, make that theme current and
 * then ask the store, which reads from the unpacked copy; remote themes go through a fake reader
 * that records each URL it is asked for. The store is shared, so a test that needs a fresh start
 * releases it, and also clears the theme root when the same theme name gets new files. The last
 * parts check the shipped theme and the session's rotation rules.
 */
#include "LMTheming.h"
#include "LMUIDescription.h"
#include "SessionTestSupport.h"

#include <HostTestSupport.h>
#include <host/Paths.h>
#include <host/RunLoop.h>
#include <host/Screen.h>
#include <host/SystemLog.h>
#include <host/ui/BitmapContext.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

using host::Dictionary;
using host::ui::Color;
using ::testing::HasSubstr;

namespace {

namespace fs = std::filesystem;

using Entries = std::vector<std::pair<std::string, std::string>>;

// method: Z_DEFLATED, or 0 to store the entries as they are.
void writeZip(const std::string& path, const Entries& entries, int method = Z_DEFLATED) {
  // A failed ASSERT here leaves only this helper, not the calling test, which goes on with an
  // incomplete archive.
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zip, nullptr);
  // Names go in exactly as given, so tests can store paths such as "../evil.ctd"; a name ending in
  // a slash with empty content makes a folder entry.
  for (const auto& [name, content] : entries) {
    zip_fileinfo info{};
    // The 6 is the compression level, which has no effect on entries stored with method 0; the
    // last 0 leaves zip64 off.
    ASSERT_EQ(zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method, 6, 0),
              ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zip, content.data(), unsigned(content.size())), ZIP_OK);
    zipCloseFileInZip(zip);
  }
  zipClose(zip, nullptr);
}

void writeFile(const std::string& path, const std::string& content) {
  // Creates the parent folders too, so tests can place files in the theme root before the store
  // has made it.
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::string pngOfSize(int width, int height) {
  // The picture stays blank, since the tests look only at its pixel size. The bytes come back as a
  // string so that they can be used as an archive entry or file content.
  host::ui::BitmapContext context(host::Size{float(width), float(height)});
  const std::vector<uint8_t> png = context.makeImage()->pngData();
  return std::string(png.begin(), png.end());
}

// Colours are hex pairs for red, green, blue and an optional alpha. The separator flag is a
// number, not a JSON boolean, and the indicator colour is a word; MasterSkinConfiguresTables
// checks how each is read.
const char* const MASTER = R"({"tablebackgroundcolor": "10203040", "tablegroupheadercolor": "FF0000",
  "tableitemshaveseparator": 1, "tableitemseparatorcolor": "00FF00", "tablegroupheaderheight": 22,
  "tablescrollindicatorcolor": "black", "highlight": "0000FF80"})";

class FakeRemoteReader : public LMThemeRemoteReader {
 public:
  std::map<std::string, std::string> files;
  std::vector<std::string> asked;
  std::optional<host::Data> dataForURL(const std::string& url) override {
    // Recorded before the lookup, so URLs without a file count as well and tests can check the
    // number and order of reads.
    asked.push_back(url);
    auto found = files.find(url);
    if (found == files.end()) return std::nullopt;
    return host::Data(found->second.begin(), found->second.end());
  }
};

class LMThemingTest : public lumentest::ClientTest {
 protected:
  std::string m_folder;
  std::vector<std::string> m_log;

  void SetUp() override {
    m_folder = hosttest::testFolder();
    host::Paths::setUserDataDirectory(m_folder + "/user");
    host::Paths::setBundleDirectory(m_folder + "/bundle");
    // Made here because writeZip() opens the archive by its path and does not create folders.
    fs::create_directories(m_folder + "/bundle");
    host::Screen::main().configure(320, 480, 1);
    host::SystemLog::setSink([this](const std::string& line) { m_log.push_back(line); });
  }

  void TearDown() override {
    // Runs queued work, such as the half-size image copies, while the client and this test's
    // folder are still in use, so that less is left for the next test.
    while (host::RunLoop::main().runPending()) {
    }
    ClientTest::TearDown();
    // Last, because the sink writes into this fixture's m_log and the base class may still log
    // while it tears down.
    host::SystemLog::setSink(nullptr);
  }

  LMTheming& theming() { return client().theming(); }

  void bundleTheme(const std::string& name, const Entries& entries) {
    writeZip(m_folder + "/bundle/" + name + ".lumentheme", entries);
  }

  // A theme "t" unpacked and current, its folder holding files.
  std::string useTheme(const Entries& files) {
    Entries entries;
    // Files are wrapped in a folder "top", so the theme's path ends in "/t/top" and not "/t".
    for (const auto& [name, content] : files) entries.emplace_back("top/" + name, content);
    bundleTheme("t", entries);
    // A copy of "t" already unpacked is used as it is. A test that calls this again with other
    // files must first release the store and remove the theme root, or it gets the old files.
    EXPECT_EQ(theming().setCurrentTheme(std::string("t")), "t");
    return theming().currentThemePath().value_or("");
  }

  std::string log() const {
    std::string all;
    for (const std::string& line : m_log) all += line + "\n";
    return all;
  }
};

TEST_F(LMThemingTest, FirstStartUnpacksTheBundledThemeAndTheNextStartFindsIt) {
  // A leftover of another theme: unpacking "t" has to clear it from the store.
  writeFile(LMTheming::themeRootPath() + "/old/stale.ctd", "{}");
  // The archive has a second top-level folder, __MACOSX, which must not keep the theme's path from
  // resolving to "t/top".
  bundleTheme("t", {{"top/master.ctd", MASTER}, {"top/images/", ""}, {"__MACOSX/top/._master.ctd", "x"}});

  EXPECT_EQ(theming().setCurrentTheme(std::string("t")), "t");
  EXPECT_EQ(theming().currentThemePath(), LMTheming::themeRootPath() + "/t/top");
  EXPECT_TRUE(fs::is_directory(LMTheming::themeRootPath() + "/t/top/images"));
  EXPECT_FALSE(fs::exists(LMTheming::themeRootPath() + "/old"));

  // With the store released and the archive deleted, the second start can succeed only from the
  // copy unpacked by the first.
  LMTheming::releaseSharedInstance();
  fs::remove(m_folder + "/bundle/t.lumentheme");
  EXPECT_EQ(theming().setCurrentTheme(std::string("t")), "t");
  EXPECT_TRUE(theming().validateTheme(nullptr));
}

// A start that ends while unpacking leaves no half theme under the theme's name: the theme comes
// into the store whole, in one step, and nothing of its unpacking stays beside it.
TEST_F(LMThemingTest, AnUnpackedThemeTakesItsPlaceWholeInOneStep) {
  bundleTheme("t", {{"top/master.ctd", MASTER}, {"top/images/", ""}});
  // A watch can be placed only on a folder that exists, so the root is made before the store would
  // do it.
  fs::create_directories(LMTheming::themeRootPath());
  // Non-blocking, so that the read below returns at once if no event came and the test fails
  // instead of hanging.
  const int events = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  // This also covers a failed inotify_init1: adding a watch to descriptor -1 fails too.
  ASSERT_GE(inotify_add_watch(events, LMTheming::themeRootPath().c_str(), IN_CREATE | IN_MOVED_TO), 0);
  ASSERT_TRUE(theming().unzipThemeToLocalStore("t", nullptr));

  std::vector<std::string> arrivals;  // how "t" came into the store
  // Aligned for inotify_event, because the bytes are read through a pointer to that type.
  alignas(inotify_event) char buffer[4096];
  const ssize_t got = read(events, buffer, sizeof buffer);
  // Events vary in length: each is a fixed header followed by len bytes of name. If the read
  // failed, got is -1, the loop does not run and the empty list fails the check below.
  for (ssize_t at = 0; at < got;) {
    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
    // Events with other names are passed over, so unpacking may use a working folder of its own
    // here as long as it does not stay.
    if (event->len && std::string(event->name) == "t")
      arrivals.push_back(event->mask & IN_MOVED_TO ? "moved in" : "made");
    at += ssize_t(sizeof(inotify_event) + event->len);
  }
  close(events);
  // A single move is expected. A folder created as "t" and then filled would appear as "made", and
  // a start that ended in between would leave it half full.
  EXPECT_EQ(arrivals, std::vector<std::string>{"moved in"});
  std::vector<std::string> stored;
  for (const fs::directory_entry& entry : fs::directory_iterator(LMTheming::themeRootPath()))
    stored.push_back(entry.path().filename().string());
  EXPECT_EQ(stored, std::vector<std::string>{"t"});
  EXPECT_TRUE(fs::is_regular_file(LMTheming::themeRootPath() + "/t/top/master.ctd"));
}

TEST_F(LMThemingTest, AListingOfThreeFoldersResolvesToNothing) {
  bundleTheme("t", {{"a/master.ctd", "{}"}, {"b/master.ctd", "{}"}, {"c/master.ctd", "{}"}});
  theming().setCurrentTheme(std::string("t"));
  // With three folders side by side none can be singled out as the theme's own, so there is no
  // path, and the theme does not count as available even though its files were in the archive.
  EXPECT_EQ(theming().themePathWithDirectory("t"), std::nullopt);
  EXPECT_FALSE(theming().isThemeAvailableLocally("t"));
}

TEST_F(LMThemingTest, AThemeThatCannotBeUnpackedLeavesNoneCurrent) {
  // Begins with the signature of a zip entry but has nothing behind it, so the file is found and
  // the failure comes from opening it.
  writeFile(m_folder + "/bundle/corrupt.lumentheme", "PK\x03\x04 not really a zip");
  const struct {
    std::string name;
    std::string description;
  } cases[] = {{"missing", "Unable to find theme file"}, {"corrupt", "Unable to open theme file"}};
  for (const auto& c : cases) {
    m_log.clear();
    EXPECT_EQ(theming().setCurrentTheme(c.name), std::nullopt) << c.name;
    EXPECT_THAT(log(), HasSubstr("Lumen Error: Unable to get data for theme '" + c.name + "' - " +
                                 c.description + " " + m_folder + "/bundle/" + c.name + ".lumentheme"));
  }
  LMError error;
  std::string archive;
  // Called directly because setCurrentTheme() only logs the error. The archive's path is filled in
  // on failure too, which lets a caller name the file that was looked for.
  EXPECT_FALSE(theming().unzipThemeToLocalStore("missing", &error, &archive));
  EXPECT_EQ(error.domain, "Lumen");
  EXPECT_EQ(error.code, 1);
  EXPECT_EQ(archive, m_folder + "/bundle/missing.lumentheme");
}

TEST_F(LMThemingTest, ArchiveEntriesOutsideTheThemeFolderRefuseTheWholeArchive) {
  // Counted from the theme's folder "t", "top/../../evil.ctd" goes down one level and up two and
  // so lands in the theme root; "top/a/../../../evil.ctd" goes down two and up three to the same
  // place. The others are a plain step up, an absolute path and a bare parent folder.
  for (const std::string evil :
       {"../evil.ctd", "/tmp/evil.ctd", "top/../../evil.ctd", "top/a/../../../evil.ctd", ".."}) {
    LMTheming::releaseSharedInstance();
    m_log.clear();
    // The good entry comes first on purpose: a store that checked names only as it wrote them
    // would already have put master.ctd on disk when it met the bad one.
    bundleTheme("t", {{"top/master.ctd", MASTER}, {evil, "evil"}});
    EXPECT_EQ(theming().setCurrentTheme(std::string("t")), std::nullopt) << evil;
    EXPECT_THAT(log(), HasSubstr("Unable to unzip theme file")) << evil;
    EXPECT_FALSE(fs::exists(LMTheming::themeRootPath() + "/t/top/master.ctd"))
        << "written before the check: " << evil;
    EXPECT_FALSE(fs::exists(LMTheming::themeRootPath() + "/evil.ctd"));
    EXPECT_FALSE(fs::exists(m_folder + "/user/Documents/evil.ctd"));
    fs::remove(m_folder + "/bundle/t.lumentheme");
  }
  // Checked once for the whole list, as this is where the absolute path would have landed.
  EXPECT_FALSE(fs::exists("/tmp/evil.ctd"));
}

TEST_F(LMThemingTest, ACorruptEntryIsNotLeftHalfWritten) {
  // A byte of the second entry's data flipped: deflated data no longer inflates, stored data fails
  // its CRC once read to the end.
  for (int method : {Z_DEFLATED, 0}) {
    LMTheming::releaseSharedInstance();
    m_log.clear();
    const std::string path = m_folder + "/bundle/t.lumentheme";
    fs::remove(path);
    writeZip(path, {{"top/master.ctd", MASTER}, {"top/big.ctd", std::string(200000, 'x')}}, method);
    std::fstream zip(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(zip)), std::istreambuf_iterator<char>());
    // The first match is in the entry's local header, before the archive's directory at the end.
    // The name has 11 characters and the data follows it directly, so adding 20 lands on the tenth
    // byte of the data.
    const size_t spoilt = bytes.find("top/big.ctd") + 20;
    // Flipping bits with a nonzero mask always changes the byte: in the stored case 'x', 0x78,
    // becomes '-', 0x2D.
    bytes[spoilt] = char(bytes[spoilt] ^ 0x55);
    // The length is unchanged, so writing everything back from the start replaces the file
    // completely.
    zip.seekp(0);
    zip.write(bytes.data(), std::streamsize(bytes.size()));
    zip.close();

    EXPECT_EQ(theming().setCurrentTheme(std::string("t")), std::nullopt) << method;
    EXPECT_THAT(log(), HasSubstr("Unable to unzip theme file"));
    // Even master.ctd, which came first and was intact, must be gone, along with any working
    // folder.
    EXPECT_TRUE(fs::is_empty(LMTheming::themeRootPath())) << "a half theme is left: " << method;
  }
}

TEST_F(LMThemingTest, AThemeNameIsASinglePathComponent) {
  // Names like "." or the empty string would point at the theme root itself, and unpacking clears
  // old themes from there. This file shows whether a refused name still led to that.
  writeFile(LMTheming::themeRootPath() + "/kept/file", "x");
  for (const std::string name : {"../t", "a/b", "..", ".", ""}) {
    EXPECT_EQ(theming().setCurrentTheme(name), std::nullopt) << name;
    EXPECT_FALSE(theming().isThemeAvailableLocally(name)) << name;
  }
  EXPECT_TRUE(fs::exists(LMTheming::themeRootPath() + "/kept/file"));
}

TEST_F(LMThemingTest, ValidationNeedsAThemeAndAMasterSkinWithKeys) {
  LMError error;
  // Nothing has been made current yet, which has its own error code, 2; a theme without a usable
  // master skin gives 1.
  EXPECT_FALSE(theming().validateTheme(&error));
  EXPECT_EQ(error.domain, "LumenTheme");
  EXPECT_EQ(error.code, 2);
  EXPECT_EQ(error.localizedDescription, "The theme is not setup");

  // A theme with no master.ctd and one whose master.ctd has no keys are reported alike.
  for (const Entries& files : {Entries{{"other.ctd", "{}"}}, Entries{{"master.ctd", "{}"}}}) {
    LMTheming::releaseSharedInstance();
    // Both passes use the theme name "t", so the copy from the first pass has to go or the second
    // would find it again.
    fs::remove_all(LMTheming::themeRootPath());
    useTheme(files);
    EXPECT_FALSE(theming().validateTheme(&error));
    EXPECT_EQ(error.code, 1);
    EXPECT_EQ(error.localizedDescription, "The theme master dictionary data is missing");
  }
}

TEST_F(LMThemingTest, MasterSkinConfiguresTables) {
  useTheme({{"master.ctd", MASTER}});
  // "10203040" gives 16, 32, 48 and 64 over 256, that is 0.0625, 0.125, 0.1875 and 0.25. Division
  // by 256 is exact in a float, so the colours can be compared for equality.
  EXPECT_EQ(theming().getMasterConfigTableBackgroundColour(),
            (Color{0x10 / 256.f, 0x20 / 256.f, 0x30 / 256.f, 0x40 / 256.f}));
  // FF is 255 / 256 = 0.99609375, so no channel written as a pair reaches 1; only an alpha that is
  // left out does.
  EXPECT_EQ(theming().getMasterConfigTableHeaderColour(), (Color{0.99609375f, 0, 0, 1}));
  EXPECT_TRUE(theming().getMasterConfigTableSeparatorStyle());
  EXPECT_EQ(theming().getMasterConfigTableItemSeparatorColor(), (Color{0, 0.99609375f, 0, 1}));
  EXPECT_EQ(theming().getMasterConfigTableHeaderHeight(), 22);
  EXPECT_EQ(theming().getMasterConfigScrollIndicatorStyle(), 1);
  EXPECT_EQ(theming().getMasterConfigShortcutColorFromId("highlight"), (Color{0, 0, 0.99609375f, 0.5f}));
  // An unknown name gives no colour at all, which a caller can tell from black.
  EXPECT_EQ(theming().getMasterConfigShortcutColorFromId("nothere"), std::nullopt);
}

TEST_F(LMThemingTest, ColourStringsDivideEachPairBy256) {
  // 80 is 128 / 256 = 0.5. The last text has seven digits: the single digit left over makes no
  // pair, so alpha stays 1 as if it were absent.
  const struct {
    const char* text;
    Color colour;
  } cases[] = {{"FF000080", {0.99609375f, 0, 0, 0.5f}},
               {"00FF00", {0, 0.99609375f, 0, 1}},
               {"ffffff", {0.99609375f, 0.99609375f, 0.99609375f, 1}},
               {"0000000", {0, 0, 0, 1}}};
  for (const auto& c : cases) EXPECT_EQ(LMTheming::uiColorFromString(c.text), c.colour) << c.text;
}

TEST_F(LMThemingTest, MissingFrameKeysTakeTheNullRectangle) {
  const host::Rect full = LMTheming::dimensionsFromItem({{"x", 1.5}, {"y", 2}, {"w", 30}, {"h", 40}});
  EXPECT_EQ(full.x, 1.5f);
  EXPECT_EQ(full.y, 2);
  EXPECT_EQ(full.width, 30);
  EXPECT_EQ(full.height, 40);
  // The null rectangle has infinite x and y and no size. Only y is given here, so x stays
  // infinite, and callers must expect that from an incomplete item.
  const host::Rect empty = LMTheming::dimensionsFromItem({{"y", 2}});
  EXPECT_TRUE(std::isinf(empty.x));
  EXPECT_EQ(empty.y, 2);
  EXPECT_EQ(empty.width, 0);
  EXPECT_EQ(empty.height, 0);
}

TEST_F(LMThemingTest, SkinsAreReadOnceAndMissingOnesAreReadAgain) {
  const std::string folder =
      useTheme({{"row.ctd", R"({"items": [{"type": "image"}, {"id": "a", "type": "stretchytext"}]})"},
                {"broken.ctd", "{\"items\": ["}});
  const std::optional<Dictionary> row = theming().getSkinDescription("row");
  ASSERT_TRUE(row);
  // With the file gone, the next answer can only come from memory.
  fs::remove(folder + "/row.ctd");
  EXPECT_EQ(theming().getSkinDescription("row"), row);
  // Compares addresses: the result points into the dictionary that was passed in and is valid only
  // as long as that is kept.
  EXPECT_EQ(LMTheming::itemForId("a", &*row), (*row).at("items").array()->at(1).dictionary());
  EXPECT_EQ(LMTheming::itemForId("b", &*row), nullptr);
  EXPECT_EQ(LMTheming::itemForId("a", nullptr), nullptr);
  // One item of type "stretchytext" is enough; the image beside it does not matter.
  EXPECT_TRUE(LMTheming::itemIsStretchy(*row));

  // A miss is not remembered, so the same id is found below as soon as its file has been written.
  EXPECT_EQ(theming().getSkinDescription("late"), std::nullopt);
  EXPECT_THAT(log(), HasSubstr("Lumen Error: [LMTheming] no theme data for path " + folder + "/late.ctd"));
  writeFile(folder + "/late.ctd", "{}");
  EXPECT_TRUE(theming().getSkinDescription("late"));

  EXPECT_EQ(theming().getSkinDescription("broken"), std::nullopt);
  // A parse failure is logged with the skin's id, while a missing file is logged with its full
  // path.
  EXPECT_THAT(log(), HasSubstr("Lumen Error: [LMTheming] Unable to decode JSON data from broken\n"));

  m_log.clear();
  // With false as the second argument a missing skin is not logged, which suits skins that a theme
  // may leave out.
  EXPECT_EQ(theming().getSkinDescription("quiet", false), std::nullopt);
  EXPECT_EQ(log(), "");
}

TEST_F(LMThemingTest, SkinIdsAndImagePathsStayInsideTheTheme) {
  const std::string folder = useTheme({{"master.ctd", MASTER}});
  // Real files are placed exactly where the paths lead: from "t/top", two steps up is the theme
  // root. An empty answer therefore means the path was refused, not that nothing was there.
  writeFile(LMTheming::themeRootPath() + "/secret.ctd", "{\"secret\": 1}");
  writeFile(LMTheming::themeRootPath() + "/secret.png", pngOfSize(2, 2));
  EXPECT_EQ(theming().getSkinDescription("../../secret"), std::nullopt);
  EXPECT_FALSE(theming().getImageFromPath("theme://../../secret.png"));
  // An absolute path is held to the same limit, even one that points into the store's own root.
  EXPECT_FALSE(theming().getImageFromPath(LMTheming::themeRootPath() + "/secret.png"));
  EXPECT_THAT(log(), HasSubstr("Refused theme path"));
}

TEST_F(LMThemingTest, CapabilitiesNameTheOptionalSkins) {
  const struct {
    Entries files;
    std::string caps;
  } cases[] = {
      {{{"globalnav_portrait.ctd", R"({"items": [{"id": "giftingtab"}, {"id": "challengestab"}]})"}},
       "giftingtab,challengestab"},
      {{{"form_switchpicturetwoline.ctd", "{}"},
        {"globalnav_landscape.ctd", R"({"items": [{"id": "challengestab"}]})"},
        {"find_friends_images.ctd", R"({"items": [{"id": "contacts_find_friend"}]})"}},
       "form_switchpicturetwoline,challengestab,findfriendsimages"},
      {{{"find_friends_images.ctd", R"({"items": [{"id": "other"}]})"}}, ""},
  };
  for (const auto& c : cases) {
    LMTheming::releaseSharedInstance();
    fs::remove_all(LMTheming::themeRootPath());
    useTheme(c.files);
    EXPECT_EQ(theming().themeCapsString(), c.caps);
  }
  LMTheming::releaseSharedInstance();
  // No current theme gives no value, which differs from the empty string of a theme without
  // optional skins.
  EXPECT_EQ(theming().themeCapsString(), std::nullopt);
}

TEST_F(LMThemingTest, DoubleResolutionPaths) {
  // Only a dot in the last path component starts an extension: "a.b/c" has its dot in the folder,
  // so the suffix goes at the end, and "a.b.png" is split at its last dot.
  const struct {
    const char* path;
    const char* doubled;
  } cases[] = {{"images/a.png", "images/a@2x.png"},
               {"images/a", "images/a@2x"},
               {"a.b/c", "a.b/c@2x"},
               {"a.b.png", "a.b@2x.png"}};
  for (const auto& c : cases) EXPECT_EQ(LMTheming::at2xStringFromPath(c.path), c.doubled);
}

TEST_F(LMThemingTest, ANormalScreenMakesAHalfSizeCopyOfADoubleOnlyImage) {
  // Only the double file exists. The first request therefore gets it at its full 40 pixels, and
  // the smaller copy is made later from the run loop.
  const std::string folder = useTheme({{"images/badge@2x.png", pngOfSize(40, 20)}});
  host::ui::Ref<host::ui::Image> first = theming().getImageFromPath("theme://images/badge.png");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->pixelWidth(), 40);
  // Runs the queued copy to its end; until then the double file is still there.
  while (host::RunLoop::main().runPending()) {
  }
  EXPECT_FALSE(fs::exists(folder + "/images/badge@2x.png"));
  // The 40 pixel image from the first request must not be kept for this path, or the smaller copy
  // would never be used.
  host::ui::Ref<host::ui::Image> second = theming().getImageFromPath("theme://images/badge.png");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->pixelWidth(), 20);
  EXPECT_EQ(second->pixelHeight(), 10);
}

TEST_F(LMThemingTest, ADoubleResolutionScreenPrefersTheDoubleFile) {
  host::Screen::main().configure(320, 480, 2);
  useTheme({{"plain.png", pngOfSize(4, 4)}, {"both.png", pngOfSize(4, 4)}, {"both@2x.png", pngOfSize(8, 8)}});
  EXPECT_EQ(theming().getImageFromPath("plain.png")->pixelWidth(), 4);
  EXPECT_EQ(theming().getImageFromPath("theme://both.png")->pixelWidth(), 8);
  EXPECT_FALSE(theming().getImageFromPath("none.png"));
  EXPECT_FALSE(theming().getImageFromPath(""));
}

TEST_F(LMThemingTest, ARemoteThemeIsReadFromItsBaseURL) {
  // What a test before this one in the same process (a shard) left to run is not this theme's.
  for (int turn = 0; turn < 100 && host::RunLoop::main().runPending(); ++turn) {
  }
  auto reader = std::make_shared<FakeRemoteReader>();
  reader->files["http://themes.test/t/master.ctd"] = MASTER;
  // Only the double file is offered, so on this single resolution screen the plain URL is tried
  // first and misses.
  reader->files["http://themes.test/t/images/a@2x.png"] = pngOfSize(8, 8);
  theming().setRemoteReader(reader);

  EXPECT_EQ(theming().setCurrentTheme(std::string("http://themes.test/t")), "http://themes.test/t");
  EXPECT_TRUE(theming().validateTheme(nullptr));
  EXPECT_EQ(theming().getImageFromPath("theme://images/a.png")->pixelWidth(), 8);
  // For a remote theme there is no capability string, and the list of URLs below shows that
  // nothing is read to find that out.
  EXPECT_EQ(theming().themeCapsString(), std::nullopt);
  EXPECT_FALSE(host::RunLoop::main().runPending()) << "no half-size copy of a remote image";
  // The order matters: validation reads the master skin once, then the image is tried plain and
  // doubled.
  EXPECT_THAT(reader->asked,
              ::testing::ElementsAre("http://themes.test/t/master.ctd", "http://themes.test/t/images/a.png",
                                     "http://themes.test/t/images/a@2x.png"));
  // A remote theme leaves the local store alone, to the point that its root folder is not even
  // created.
  EXPECT_FALSE(fs::exists(LMTheming::themeRootPath()));
}

// The reader is the store's own: a new store reads nothing through it, and the session's install
// keeps a reader set before it.
TEST_F(LMThemingTest, ARemoteReaderBelongsToItsStore) {
  auto reader = std::make_shared<FakeRemoteReader>();
  reader->files["http://themes.test/t/master.ctd"] = MASTER;
  theming().setRemoteReader(reader);
  LMTheming::releaseSharedInstance();
  theming().setCurrentTheme(std::string("http://themes.test/t"));
  EXPECT_FALSE(theming().getSkinDescription("master", false));
  // Shows that the released store's reader was not consulted at all, rather than asked in vain.
  EXPECT_TRUE(reader->asked.empty());

  theming().setRemoteReader(reader);
  theming().installInSession();
  EXPECT_TRUE(theming().getSkinDescription("master", false));
  EXPECT_THAT(reader->asked, ::testing::ElementsAre("http://themes.test/t/master.ctd"));
}

TEST_F(LMThemingTest, EachThemeImageIsDecodedOnceUntilTheThemeChanges) {
  const std::string folder = useTheme({{"images/a.png", pngOfSize(4, 4)}});
  const host::ui::Ref<host::ui::Image> first = theming().getImageFromPath("theme://images/a.png");
  // The new file has another size, but the test compares image pointers: the very same object must
  // come back.
  writeFile(folder + "/images/a.png", pngOfSize(6, 6));
  EXPECT_EQ(theming().getImageFromPath("theme://images/a.png").get(), first.get())
      << "the file is not read again";

  auto reader = std::make_shared<FakeRemoteReader>();
  // Both themes hold an image under the same relative path, so an image kept by path alone would
  // be handed to the wrong theme.
  for (const char* theme : {"http://themes.test/a", "http://themes.test/b"})
    reader->files[std::string(theme) + "/images/a.png"] = pngOfSize(2, 2);
  theming().setRemoteReader(reader);
  auto readsOf = [&reader](const std::string& url) {
    return std::count(reader->asked.begin(), reader->asked.end(), url);
  };
  // Setting the same theme again keeps its images, and leaving it drops them. The order a, a, b, a
  // therefore reads a's image at the first and the last step and b's once, however often each is
  // drawn.
  for (const char* theme :
       {"http://themes.test/a", "http://themes.test/a", "http://themes.test/b", "http://themes.test/a"}) {
    theming().setCurrentTheme(std::string(theme));
    for (int draw = 0; draw < 3; ++draw) ASSERT_TRUE(theming().getImageFromPath("theme://images/a.png"));
  }
  // The local theme used the same path, so its image must not reappear. This request adds no read,
  // since the last theme set is still current.
  EXPECT_NE(theming().getImageFromPath("theme://images/a.png").get(), first.get());
  // Once while the theme stays; again after another theme was current.
  EXPECT_EQ(readsOf("http://themes.test/a/images/a.png"), 2);
  EXPECT_EQ(readsOf("http://themes.test/b/images/a.png"), 1);
}

TEST_F(LMThemingTest, BuiltInDescriptionsNameTheirSkins) {
  const std::shared_ptr<LMUIDescription> noConnection = LMTheming::uiDescriptionForNoConnection();
  EXPECT_EQ(noConnection->_fetchPriority(), 10000);
  const host::Value element = noConnection->flatUIElement();
  EXPECT_EQ(element["type"].stringValue(), "dialog_onebutton");
  EXPECT_EQ(element["title"].stringValue(), "Internet Unavailable");
  EXPECT_EQ(element["body"].stringValue(),
            "\nYou are not currently connected to the Internet.\n\nPlease try again later.");
  EXPECT_EQ(element["buttontext1"].stringValue(), "OK");
  EXPECT_EQ(LMTheming::uiDescriptionForFullScreenSplash(false, true)->flatUIElement()["type"].stringValue(),
            "ipad_splash_portrait");
  EXPECT_EQ(LMTheming::uiDescriptionForTwoButtonDialog("t", "b", "1", "2")
                ->flatUIElement()["buttontext2"]
                .stringValue(),
            "2");

  LMUIDescription page("https://x/p.cuid", 10, 0);
  page.set_mainDataDictionary(
      Dictionary{{"groups", host::Array{Dictionary{{"items", host::Array{Dictionary{{"type", "row"}}}}}}}});
  // Added twice on purpose: the page starts with one row and must end with two items, the bar and
  // the row. The bar goes in front, at index 0.
  LMTheming::addBackButtonBarToUiDescription(&page);
  LMTheming::addBackButtonBarToUiDescription(&page);
  ASSERT_EQ(page.itemsInGroup(0), 2);
  EXPECT_EQ(page.elementForItem(0, 0)["backtext"].stringValue(), "Back");
}

TEST_F(LMThemingTest, TheStoreIsTheSessionsThemeManager) {
  theming().installInSession();
  // Compares addresses: the session refers to the store itself, so what the store learns later is
  // visible through the session.
  EXPECT_EQ(client().sessionLinks().themeManager, &theming());
}

}  // namespace

namespace {

// Every "theme://" image a skin names, found anywhere in it.
void collectImages(const host::Value& value, std::set<std::string>& images) {
  // Walks strings, arrays and dictionaries and passes over any other value, such as a number. The
  // set keeps an image used by several skins only once.
  if (const std::string* text = value.string()) {
    // Searching backwards from position 0 can match only at the start, so a text that mentions the
    // prefix further on is not collected.
    if (text->rfind("theme://", 0) == 0) images.insert(*text);
  } else if (const host::Array* array = value.array()) {
    for (const host::Value& element : *array) collectImages(element, images);
  } else if (const Dictionary* dictionary = value.dictionary()) {
    for (const auto& [key, element] : *dictionary) collectImages(element, images);
  }
}

TEST_F(LMThemingTest, TheShippedThemeHoldsEverySkinTheScreensName) {
  host::Paths::setBundleDirectory(fs::path(LUMEN_THEME_ARCHIVE).parent_path().string());
  ASSERT_EQ(theming().setCurrentTheme(std::string("lumen")), "lumen");
  EXPECT_TRUE(theming().validateTheme(nullptr));
  // The same fixed order as in CapabilitiesNameTheOptionalSkins, with all four present.
  EXPECT_EQ(theming().themeCapsString(),
            "form_switchpicturetwoline,giftingtab,challengestab,findfriendsimages");
  EXPECT_EQ(theming().getMasterConfigShortcutColorFromId("accent"), LMTheming::uiColorFromString("3FA7D6"));

  std::set<std::string> images;
  // Kept by hand: a skin that a screen newly asks for has to be added here, or its absence from
  // the theme goes unnoticed.
  for (const char* skin : {"dialog_twobutton",
                           "dialog_onebutton",
                           "dialog_splash",
                           "popup",
                           "splash_landscape",
                           "splash_portrait",
                           "ipad_splash_landscape",
                           "ipad_splash_portrait",
                           "globalnav_portrait",
                           "globalnav_landscape",
                           "basicnav_portrait",
                           "basicnav_landscape",
                           "padnav_left",
                           "padnav_basic_left",
                           "padnav_bottom",
                           "padnav_basic_bottom",
                           "progress_indicator_big",
                           "progress_indicator_big_noback",
                           "back_bar",
                           "row",
                           "form_switch",
                           "form_switchwithimage",
                           "form_switchpicturetwoline",
                           "form_switchpicturetwoline_disc",
                           "form_textinput",
                           "form_passwordinput"}) {
    const std::optional<Dictionary> description = theming().getSkinDescription(skin);
    ASSERT_TRUE(description) << skin;
    collectImages(*description, images);
  }
  // Each image at both resolutions, the double one twice the size of the plain one.
  ASSERT_FALSE(images.empty());
  const std::string folder = *theming().currentThemePath();
  for (const std::string& image : images) {
    const std::string path = image.substr(std::strlen("theme://"));
    // Each size is asked for by its own path, because getImageFromPath() would choose one by the
    // screen's scale and could hide a missing file.
    const host::ui::Ref<host::ui::Image> plain = theming().doGetImageFromPath(path);
    const host::ui::Ref<host::ui::Image> doubled =
        theming().doGetImageFromPath(LMTheming::at2xStringFromPath(path));
    ASSERT_TRUE(plain && doubled) << path;
    EXPECT_EQ(doubled->pixelWidth(), 2 * plain->pixelWidth()) << path;
    EXPECT_EQ(doubled->pixelHeight(), 2 * plain->pixelHeight()) << path;
  }
}

}  // namespace

namespace {

// Built on the session fixture, as the answers depend on the session's orientation and its list of
// locked orientations.
class LMThemingSessionTest : public lumentest::SessionTest {};

TEST_F(LMThemingSessionTest, ScreensTurnToLockedOrientationsOrElseOnlyToTheCurrentOne) {
  LMPrivateSession& session = LMPrivateSession::sharedInstance();
  // While a list is set it alone decides: 4 is allowed although the current orientation is 3, and
  // 1 is not.
  session.lockToOrientationList({3, 4});
  session.setCurrentDeviceOrientation(3);
  for (int orientation : {3, 4})
    EXPECT_TRUE(
        LMTheming::shouldAutorotateToInterfaceOrientationStockAnswer(client().session(), orientation));
  EXPECT_FALSE(LMTheming::shouldAutorotateToInterfaceOrientationStockAnswer(client().session(), 1));

  // An empty list lifts the lock. Only the current orientation, 3, is then allowed, so 4, accepted
  // a moment ago, is now refused.
  session.lockToOrientationList({});
  EXPECT_TRUE(LMTheming::shouldAutorotateToInterfaceOrientationStockAnswer(client().session(), 3));
  EXPECT_FALSE(LMTheming::shouldAutorotateToInterfaceOrientationStockAnswer(client().session(), 4));
}

}  // namespace
