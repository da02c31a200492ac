/*
 * Keeps one current theme and serves its JSON skins, colours and pictures. Selecting a local theme
 * looks for its unpacked folder and otherwise unpacks the archive from the bundle; a remote
 * theme's files are fetched when first asked for. Skins and pictures both pass through
 * readThemeFile and are then cached, skins by id and pictures by location. The master skin is read
 * like the others and then kept apart as the source of table colours and sizes. A theme must be
 * selected before skins are asked for. The functions at the end build fixed page descriptions and
 * use no theme files.
 */
#include "LMTheming.h"

#include "LMClientPart.h"
#include "LMPrivateSession.h"
#include "LMThemeArchive.h"
#include "LMThemeHttpReader.h"
#include "LMUIDescription.h"

#include <host/Json.h>
#include <host/Paths.h>
#include <host/RunLoop.h>
#include <host/Screen.h>
#include <host/SystemLog.h>
#include <host/Text.h>
#include <io/AtomicFile.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>

using host::Array;
using host::Data;
using host::Dictionary;
using host::Value;
using host::ui::Color;
using host::ui::Image;
using host::ui::Ref;

namespace {

const char* const THEME_ROOT_FOLDER = "lumen_themes";
const char* const ARCHIVE_EXTENSION = ".lumentheme";
const char* const SKIN_EXTENSION = ".ctd";
const char* const REMOTE_PREFIX = "http://";
const char* const IMAGE_PREFIX = "theme://";
// The folder macOS adds to the zips it makes; it is passed over when the theme's own top folder is
// looked for.
const char* const IGNORED_ENTRY = "__MACOSX";
const char* const MASTER_SKIN = "master";

// A folder name of its own: not empty, no separator, not "." or "..".
bool isSinglePathComponent(const std::string& name) {
  // Names are appended to the theme root and to the bundle folder, so a separator or ".." could
  // lead out of them. A name such as "a..b" passes, since only a component that is exactly ".."
  // climbs.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// An empty file gives empty bytes, so callers can tell it from a file that cannot be opened, which
// gives nothing.
std::optional<Data> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // The extra parentheses round the first argument keep this line from being parsed as a function
  // declaration.
  Data bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// Null when the skin has no "items" array. The array belongs to skin, so the pointer is good only
// while skin lives.
const Array* itemsOf(const Dictionary& skin) {
  return Value::lookup(skin, "items").array();
}

// Unpacks the archive as the folder name in root: into a folder of its own beside it, which takes
// the name once whole, so that a start that ends while unpacking (killed, or the machine stopped)
// leaves no half theme to pass for the whole one at the next start.
LMThemeArchive::Result unpackWhole(const std::string& archivePath, const std::string& root,
                                   const std::string& name, std::string* whyNot) {
  // mkdtemp overwrites the six X's in place, so this string holds the real folder name afterwards.
  // The folder lies in root itself so that the later rename stays within one file system, where it
  // is a single step.
  std::string unpacking = root + "/." + name + ".XXXXXX";
  // The root has to exist first, because mkdtemp creates only the last folder of its path.
  if (!host::Paths::makeDirectories(root) || !mkdtemp(unpacking.data())) {
    *whyNot = "cannot make a folder in " + root + ": " + std::strerror(errno);
    return LMThemeArchive::CANNOT_UNPACK;
  }
  LMThemeArchive::Result result = LMThemeArchive::unpack(archivePath, unpacking, whyNot);
  // rename takes over an existing folder only if that folder is empty; a target that holds files
  // makes it fail, and the result then becomes CANNOT_UNPACK.
  if (result == LMThemeArchive::UNPACKED &&
      std::rename(unpacking.c_str(), (root + "/" + name).c_str()) != 0) {
    *whyNot = std::string("cannot move the theme into place: ") + std::strerror(errno);
    result = LMThemeArchive::CANNOT_UNPACK;
  }
  // Covers a failed unpack, which may have written some files, as well as a failed move. After a
  // successful move the temporary name is gone and there is nothing to remove.
  if (result != LMThemeArchive::UNPACKED) LMTheming::deleteFilesInFolder(unpacking);
  return result;
}

}  // namespace

LMTheming& LMTheming::sharedInstance() {
  return LMClientPart<LMTheming>::current().get();
}

void LMTheming::releaseSharedInstance() {
  LMClientPart<LMTheming>::current().release();
}

// A queued resize captures this, so it has to be cancelled by owner here, or the main loop would
// later call into a destroyed store.
LMTheming::~LMTheming() {
  host::RunLoop::main().cancelPerforms(this);
}

// A reader set earlier is kept, so setRemoteReader may be called before or after this.
void LMTheming::installInSession() {
  m_links.themeManager = this;
  m_links.themeImages = this;
  std::lock_guard<std::mutex> lock(m_readerMutex);
  if (!m_remoteReader) m_remoteReader = std::make_shared<LMThemeHttpReader>();
}

// A read already under way finishes with the old reader, because readThemeFile holds a shared
// pointer of its own.
void LMTheming::setRemoteReader(std::shared_ptr<LMThemeRemoteReader> reader) {
  std::lock_guard<std::mutex> lock(m_readerMutex);
  m_remoteReader = std::move(reader);
}

// --- theme selection and files -------------------------------------------------------------

std::optional<std::string> LMTheming::setCurrentTheme(const std::optional<std::string>& name) {
  // No name is a plain query. In the other cases too the result is the theme in force afterwards,
  // so a refused name gives back the earlier theme, or nothing if there was none.
  if (!name) return m_currentTheme;
  // A remote name is accepted without any request; an address that does not answer shows only when
  // a file is read.
  if (host::startsWith(*name, REMOTE_PREFIX)) {
    m_currentThemeIsHttp = true;
    makeCurrent(*name);
    return m_currentTheme;
  }
  if (!isSinglePathComponent(*name)) {
    host::SystemLog::error("[LMTheming] Refused theme name '" + *name + "'");
    return m_currentTheme;
  }
  if (isThemeAvailableLocally(*name)) {
    makeCurrent(*name);
    return m_currentTheme;
  }
  // Removes every unpacked theme and any temporary folder that a killed start left behind. It also
  // frees the destination name, which the rename in unpackWhole needs.
  deleteFilesInFolder(themeRootPath());
  m_imageCache.clear();  // their files are gone
  LMError error;
  std::string archivePath;
  if (unzipThemeToLocalStore(*name, &error, &archivePath))
    makeCurrent(*name);
  else
    host::SystemLog::error("Unable to get data for theme '" + *name + "' - " + error.localizedDescription +
                           " " + archivePath);
  return m_currentTheme;
}

// The comparison must come before the assignment, or the names would always match. The first
// selection counts as a change, since an empty optional differs from any string; choosing the same
// name again keeps the decoded pictures.
void LMTheming::makeCurrent(const std::string& name) {
  if (m_currentTheme != name) m_imageCache.clear();
  m_currentTheme = name;
}

// The missing theme (code 2) is tested first, because without one the master dictionary cannot be
// read. The second test may read the master skin, which for a remote theme can block on the
// network. error may be null and is left untouched on success.
bool LMTheming::validateTheme(LMError* error) {
  auto fail = [error](int code, const char* description) {
    if (error) *error = LMError{"LumenTheme", code, description};
    return false;
  };
  if (!m_currentTheme) return fail(2, "The theme is not setup");
  if (getMasterDictionary().empty()) return fail(1, "The theme master dictionary data is missing");
  return true;
}

std::string LMTheming::themeRootPath() {
  return host::Paths::documentsDirectory() + "/" + THEME_ROOT_FOLDER;
}

// Resolves the folder on first use and gives the stored path after that. A remote name holds
// slashes, so it never leads to a folder being looked up.
std::optional<std::string> LMTheming::currentThemePath() {
  if (!m_currentTheme) return m_currentThemePath;
  return themePathWithDirectory(*m_currentTheme);
}

// The archive's one top folder inside the theme's folder. Once found it stays, whatever name is
// asked for later: the session names one theme for the whole run.
std::optional<std::string> LMTheming::themePathWithDirectory(const std::string& themeName) {
  if (m_currentThemePath) return m_currentThemePath;
  if (!isSinglePathComponent(themeName)) return std::nullopt;
  const std::string themeFolder = themeRootPath() + "/" + themeName;
  std::vector<std::string> entries;
  // With an error code the iterator does not throw: a missing folder sets error and skips the
  // loop, and the check below then gives nothing.
  std::error_code error;
  for (std::filesystem::directory_iterator it(themeFolder, error), end; !error && it != end;
       it.increment(error))
    entries.push_back(it->path().filename().string());
  // Two entries are allowed so that the theme's folder may have "__MACOSX" beside it; three or
  // more are not taken for a theme.
  if (error || entries.empty() || entries.size() > 2) return std::nullopt;
  // The listing's order is the file system's; sorted, the choice is the same on every machine.
  std::sort(entries.begin(), entries.end());
  // From "__MACOSX" and "blue" only "blue" is left. Two ordinary entries, "blue" and "red", both
  // stay, and back() then picks "red", the last in sorted order.
  entries.erase(std::remove(entries.begin(), entries.end(), IGNORED_ENTRY), entries.end());
  if (entries.empty()) return std::nullopt;
  m_currentThemePath = themeFolder + "/" + entries.back();
  return m_currentThemePath;
}

// The entry found may be a plain file, so it is also tested for being a folder. With the error
// code, a path that cannot be examined answers false instead of throwing.
bool LMTheming::isThemeAvailableLocally(const std::string& themeName) {
  const std::optional<std::string> path = themePathWithDirectory(themeName);
  std::error_code error;
  return path && std::filesystem::is_directory(*path, error);
}

bool LMTheming::unzipThemeToLocalStore(const std::string& themeName, LMError* error,
                                       std::string* failedArchive) {
  // Built before the name is checked so that every failure can report it; nothing is opened with
  // it until the name has passed.
  const std::string archivePath = host::Paths::bundleDirectory() + "/" + themeName + ARCHIVE_EXTENSION;
  auto fail = [&](const char* description) {
    if (error) *error = LMError{"Lumen", 1, description};
    if (failedArchive) *failedArchive = archivePath;
    return false;
  };
  if (!isSinglePathComponent(themeName)) return fail("Unable to find theme file");
  std::error_code missing;
  if (!std::filesystem::is_regular_file(archivePath, missing)) return fail("Unable to find theme file");

  std::string whyNot;
  const LMThemeArchive::Result result = unpackWhole(archivePath, themeRootPath(), themeName, &whyNot);
  if (result == LMThemeArchive::UNPACKED) return true;
  if (result == LMThemeArchive::CANNOT_OPEN) return fail("Unable to open theme file");
  // The error holds only a fixed description, so the particular reason, such as the system's text
  // for a failed move, goes to the log.
  host::SystemLog::error("[LMTheming] " + whyNot);
  return fail("Unable to unzip theme file");
}

// Removes the folder itself as well as its contents, so unpackWhole has to make the root again. A
// missing folder is no error, and other failures are not reported.
void LMTheming::deleteFilesInFolder(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

// --- theme files ----------------------------------------------------------------------------

// The file's URL for a remote theme, its path in the theme folder otherwise.
std::string LMTheming::themeLocation(const std::string& relativePath) const {
  // Joins the strings without resolving anything, so for a local theme currentThemePath must have
  // succeeded first. Before that, "master.ctd" would become "/master.ctd", at the root of the file
  // system.
  if (m_currentThemeIsHttp) return m_currentTheme.value_or("") + "/" + relativePath;
  return m_currentThemePath.value_or("") + "/" + relativePath;
}

std::optional<Data> LMTheming::readThemeFile(const std::string& relativePath) {
  // Tested ahead of the branch so that the rule holds for a remote base URL as well as for a local
  // folder.
  if (!LMThemeArchive::isSafeRelativePath(relativePath)) {
    host::SystemLog::error("[LMTheming] Refused theme path " + relativePath);
    return std::nullopt;
  }
  if (m_currentThemeIsHttp) {
    std::shared_ptr<LMThemeRemoteReader> reader;
    {
      // The lock covers only the copying of the pointer. The read itself can block for a long
      // time, and setRemoteReader must not wait for it; the copy keeps the reader alive if it is
      // replaced meanwhile.
      std::lock_guard<std::mutex> lock(m_readerMutex);
      reader = m_remoteReader;
    }
    if (!reader) return std::nullopt;
    return reader->dataForURL(themeLocation(relativePath));
  }
  // Called for its effect too: it fills in m_currentThemePath, which themeLocation reads on the
  // next line.
  if (!currentThemePath()) return std::nullopt;
  return readFile(themeLocation(relativePath));
}

// --- skins ----------------------------------------------------------------------------------

std::optional<Dictionary> LMTheming::getSkinDescription(const std::string& skinId, bool reportErrors) {
  if (!m_currentTheme) return std::nullopt;
  // A hit needs no file access. An entry that is not a dictionary counts as a miss and is read
  // again.
  const Value& cached = Value::lookup(m_skinDescriptionCache, skinId);
  if (cached.dictionary()) return *cached.dictionary();

  const std::string relativePath = skinId + SKIN_EXTENSION;
  const std::optional<Data> bytes = readThemeFile(relativePath);
  if (!bytes) {
    // The flag silences only a missing file; text that does not decode is logged in either case.
    // Neither failure is cached, so the next call tries again, with a new request if the theme is
    // remote.
    if (reportErrors)
      host::SystemLog::error("[LMTheming] no theme data for path " + themeLocation(relativePath));
    return std::nullopt;
  }
  // This text serves for input that parses but is not an object, such as "[1, 2]".
  std::string whyNot = "not a JSON object";
  const std::optional<Value> decoded = host::parseJson(std::string(bytes->begin(), bytes->end()), &whyNot);
  if (!decoded || !decoded->dictionary()) {
    host::SystemLog::error("[LMTheming] Unable to decode JSON data from " + skinId + "\n" + whyNot);
    return std::nullopt;
  }
  m_skinDescriptionCache[skinId] = *decoded;
  return *decoded->dictionary();
}

// Adds the skin or overwrites the cached one. Once the master skin has been read it lives in
// m_masterDictionary, so replacing "master" here no longer reaches the getMasterConfig methods.
void LMTheming::replaceCachedSkinDescription(const std::string& skinId, Dictionary skin) {
  m_skinDescriptionCache[skinId] = std::move(skin);
}

// The flag is set only on success, so a failed read gives the empty dictionary and is tried again
// at the next call. The reference is to a member and lasts as long as the store.
const Dictionary& LMTheming::getMasterDictionary() {
  if (!m_masterDictionaryRead && m_currentTheme) {
    if (std::optional<Dictionary> master = getSkinDescription(MASTER_SKIN)) {
      m_masterDictionary = std::move(*master);
      m_masterDictionaryRead = true;
    }
  }
  return m_masterDictionary;
}

Color LMTheming::masterColour(const std::string& key) {
  return uiColorFromString(Value::lookup(getMasterDictionary(), key).stringValue());
}

Color LMTheming::getMasterConfigTableBackgroundColour() {
  return masterColour("tablebackgroundcolor");
}

Color LMTheming::getMasterConfigTableHeaderColour() {
  return masterColour("tablegroupheadercolor");
}

bool LMTheming::getMasterConfigTableSeparatorStyle() {
  return Value::lookup(getMasterDictionary(), "tableitemshaveseparator").integerValue() == 1;
}

Color LMTheming::getMasterConfigTableItemSeparatorColor() {
  return masterColour("tableitemseparatorcolor");
}

int LMTheming::getMasterConfigTableHeaderHeight() {
  return int(Value::lookup(getMasterDictionary(), "tablegroupheaderheight").integerValue());
}

// Gives 1 only for a string other than exactly "white"; a missing key, or a value that is not a
// string, gives 2.
int LMTheming::getMasterConfigScrollIndicatorStyle() {
  const std::string* style = Value::lookup(getMasterDictionary(), "tablescrollindicatorcolor").string();
  return !style || *style == "white" ? 2 : 1;
}

// Unlike masterColour, this tells a missing key apart, so the caller can choose a fallback instead
// of getting a colour made from no text.
std::optional<Color> LMTheming::getMasterConfigShortcutColorFromId(const std::string& key) {
  const Value& value = Value::lookup(getMasterDictionary(), key);
  if (value.isNull()) return std::nullopt;
  return uiColorFromString(value.stringValue());
}

// Accepts a null skin, so a failed lookup can be passed straight in. Items that are not
// dictionaries or have no string id are skipped, and the first of several equal ids wins. The
// result points into skin and must not outlive it.
const Dictionary* LMTheming::itemForId(const std::string& itemId, const Dictionary* skin) {
  const Array* items = skin ? itemsOf(*skin) : nullptr;
  if (!items) return nullptr;
  for (const Value& item : *items) {
    const Dictionary* fields = item.dictionary();
    const std::string* id = fields ? Value::lookup(*fields, "id").string() : nullptr;
    if (id && *id == itemId) return fields;
  }
  return nullptr;
}

bool LMTheming::itemIsStretchy(const Dictionary& skin) {
  const Array* items = itemsOf(skin);
  return items && std::any_of(items->begin(), items->end(), [](const Value& item) {
           const std::string* type = item["type"].string();
           return type && *type == "stretchytext";
         });
}

// An item with only "w" 100 and "h" 20 gives an infinite origin and a size of 100 by 20, so a
// caller can tell an unplaced item from one at 0, 0.
host::Rect LMTheming::dimensionsFromItem(const Dictionary& item) {
  // A missing coordinate is the null rectangle's: an infinite origin, an empty size.
  auto member = [&item](const char* key, float absent) {
    const Value& value = Value::lookup(item, key);
    return value.isNull() ? absent : float(value.doubleValue());
  };
  const float infinite = std::numeric_limits<float>::infinity();
  return host::Rect{member("x", infinite), member("y", infinite), member("w", 0), member("h", 0)};
}

// "RRGGBB" or "RRGGBBAA"; each pair is divided by 256, so FF is just under 1.
Color LMTheming::uiColorFromString(const std::string& text) {
  // A pair the text is too short for counts as 0, and strtoul gives 0 for a pair that does not
  // start as a number. "FF80" gives red 255/256, green 128/256 = 0.5, blue 0 and alpha 1. A
  // leading "#" is not stripped but read as part of the first pair.
  auto channel = [&text](size_t index) {
    if (index + 2 > text.size()) return 0.0f;
    return float(std::strtoul(text.substr(index, 2).c_str(), nullptr, 16) / 256.0);
  };
  // Alpha is taken from the text only at exactly eight characters; any other length is opaque.
  return Color{channel(0), channel(2), channel(4), text.size() == 8 ? channel(6) : 1.0f};
}

// --- images ---------------------------------------------------------------------------------

std::string LMTheming::at2xStringFromPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  if (!hasExtension) return path + "@2x";
  return path.substr(0, dot) + "@2x" + path.substr(dot);
}

bool LMTheming::deviceIsDoubleResolution() {
  // The screen is asked once and the answer kept. Only a scale of exactly 2 counts, so a scale of
  // 3 is treated as a normal screen.
  if (m_deviceIsDoubleResolution == 0)
    m_deviceIsDoubleResolution = host::Screen::main().scale() == 2.0f ? 2 : 1;
  return m_deviceIsDoubleResolution == 2;
}

Ref<Image> LMTheming::doGetImageFromPath(const std::string& relativePath) {
  // The key is the whole location, not the relative path, so equal file names under different
  // theme folders or base URLs do not collide.
  const std::string location = themeLocation(relativePath);
  if (const auto cached = m_imageCache.find(location); cached != m_imageCache.end()) return cached->second;
  const std::optional<Data> bytes = readThemeFile(relativePath);
  Ref<Image> image = bytes ? Image::fromData(*bytes, Image::MAX_SCREEN_PIXELS) : nullptr;
  // Only pictures are kept: a file that is missing now may be written later (a half-size copy).
  if (image) m_imageCache.emplace(location, image);
  return image;
}

Ref<Image> LMTheming::getImageFromPath(const std::string& path) {
  if (path.empty()) return nullptr;
  std::string plainPath = path;
  if (const size_t prefix = plainPath.find(IMAGE_PREFIX); prefix != std::string::npos)
    plainPath.erase(prefix, std::char_traits<char>::length(IMAGE_PREFIX));
  const std::string doublePath = at2xStringFromPath(plainPath);

  if (deviceIsDoubleResolution()) {
    Ref<Image> image = doGetImageFromPath(doublePath);
    return image ? image : doGetImageFromPath(plainPath);
  }
  // The order is reversed on a normal screen. If only the "@2x" file exists, it is returned at
  // full size this time.
  if (Ref<Image> image = doGetImageFromPath(plainPath)) return image;
  Ref<Image> image = doGetImageFromPath(doublePath);
  std::string lowered = path;
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), ::tolower);
  // Restricted to local themes, since a web server's files cannot be rewritten, and to paths with
  // "png" anywhere in them, in either case, because the copy is written as PNG. The work waits for
  // the main loop, so this lookup is not held up by it.
  if (image && lowered.find("png") != std::string::npos && !m_currentThemeIsHttp) {
    // Later lookups on this screen read a file of its own size.
    host::RunLoop::main().perform([this, plainPath, doublePath] { resizeThemeImage(plainPath, doublePath); },
                                  this);
  }
  return image;
}

Ref<Image> LMTheming::resize2xImage(const Image& image) {
  const host::Size size = image.size();
  return image.resized(host::Size{size.width / 2, size.height / 2}, true);
}

void LMTheming::resizeThemeImage(const std::string& plainPath, const std::string& doublePath) {
  // Several lookups may queue the same resize before the loop runs. Once one has replaced the
  // file, the next finds nothing at the "@2x" location and stops here.
  const Ref<Image> large = doGetImageFromPath(doublePath);
  if (!large || !currentThemePath()) return;
  const Ref<Image> small = resize2xImage(*large);
  const std::vector<uint8_t> png = small ? small->pngData() : std::vector<uint8_t>();
  // The small copy must be on disk before the "@2x" file is removed; if encoding or writing fails,
  // the large picture stays as the source for later lookups.
  if (png.empty() || !io::writeWholeFile(themeLocation(plainPath), png.data(), png.size())) return;
  std::error_code ignored;
  std::filesystem::remove(themeLocation(doublePath), ignored);
  // The cache has to follow the files: the large picture's entry goes, and the small one is stored
  // under the plain location, where the next lookup finds it without decoding.
  m_imageCache.erase(themeLocation(doublePath));
  m_imageCache[themeLocation(plainPath)] = small;
}

// --- capabilities ---------------------------------------------------------------------------

bool LMTheming::skinHasItem(const std::string& skinId, const std::string& itemId) {
  // Errors are not reported, because a theme may well lack an optional skin. The item found points
  // into this local copy, so only whether it exists is passed on.
  const std::optional<Dictionary> skin = getSkinDescription(skinId, false);
  return itemForId(itemId, skin ? &*skin : nullptr) != nullptr;
}

std::optional<std::string> LMTheming::themeCapsString() {
  if (m_themeCapsCache) return m_themeCapsCache;
  // This early answer is not cached, so a call made before the folder is resolved does not spoil a
  // later one.
  if (m_currentThemeIsHttp || !currentThemePath()) return std::nullopt;
  std::vector<std::string> words;
  if (getSkinDescription("form_switchpicturetwoline", true)) words.push_back("form_switchpicturetwoline");
  // A tab is listed once if either the landscape or the portrait skin has it.
  for (const char* tab : {"giftingtab", "challengestab"})
    if (skinHasItem("globalnav_landscape", tab) || skinHasItem("globalnav_portrait", tab))
      words.push_back(tab);
  if (skinHasItem("find_friends_images", "contacts_find_friend")) words.push_back("findfriendsimages");
  std::string caps;
  // The comma is added only once caps holds a word: "giftingtab", then "giftingtab,challengestab".
  // A theme with none of these skins gives an empty string, which is cached like any other.
  for (const std::string& word : words) caps += (caps.empty() ? "" : ",") + word;
  m_themeCapsCache = caps;
  return m_themeCapsCache;
}

bool LMTheming::shouldAutorotateToInterfaceOrientationStockAnswer(LMPrivateSession& session,
                                                                  int orientation) {
  const std::vector<int>& locks = session.deviceOrientationLockList();
  if (locks.empty()) return orientation == session.currentInterfaceOrientation();
  // The current orientation has no say once there is a list: with locks 1 and 3, orientation 3 is
  // allowed and 4 is refused, even if the session is in 4 now.
  return std::find(locks.begin(), locks.end(), orientation) != locks.end();
}

// --- built-in page descriptions -------------------------------------------------------------

std::shared_ptr<LMUIDescription> LMTheming::uiDescriptionForElement(Dictionary element,
                                                                    const std::string& type) {
  // Overwrites any "type" the caller supplied, so that it agrees with "uitype". It must be set
  // before element is moved into the description.
  element["type"] = type;
  auto description = std::make_shared<LMUIDescription>("", 10000, 0);
  description->set_mainDataDictionary(Dictionary{{"uitype", type}, {"uidata", std::move(element)}});
  return description;
}

std::shared_ptr<LMUIDescription> LMTheming::uiDescriptionForTwoButtonDialog(const std::string& title,
                                                                            const std::string& body,
                                                                            const std::string& button1,
                                                                            const std::string& button2) {
  return uiDescriptionForElement(
      {{"title", title}, {"body", body}, {"buttontext1", button1}, {"buttontext2", button2}},
      "dialog_twobutton");
}

std::shared_ptr<LMUIDescription> LMTheming::uiDescriptionForOneButtonDialog(const std::string& title,
                                                                            const std::string& body,
                                                                            const std::string& button1) {
  return uiDescriptionForElement({{"title", title}, {"body", body}, {"buttontext1", button1}},
                                 "dialog_onebutton");
}

std::shared_ptr<LMUIDescription> LMTheming::uiDescriptionForSplashDialog() {
  return uiDescriptionForElement({}, "dialog_splash");
}

std::shared_ptr<LMUIDescription> LMTheming::uiDescriptionForPopup(const std::string& title,
                                                                  const std::string& body) {
  return uiDescriptionForElement({{"title", title}, {"body", body}}, "popup");
}

std::shared_ptr<LMUIDescription> LMTheming::uiDescriptionForFullScreenSplash(bool landscape, bool onTablet) {
  // Landscape on a tablet gives "ipad_splash_landscape", portrait elsewhere "splash_portrait". The
  // first part is made a std::string because two character pointers cannot be added.
  const std::string type =
      std::string(onTablet ? "ipad_" : "") + (landscape ? "splash_landscape" : "splash_portrait");
  return uiDescriptionForElement({}, type);
}

std::shared_ptr<LMUIDescription> LMTheming::uiDescriptionForNoConnection() {
  return uiDescriptionForOneButtonDialog(
      "Internet Unavailable", "\nYou are not currently connected to the Internet.\n\nPlease try again later.",
      "OK");
}

std::shared_ptr<LMUIDescription> LMTheming::uiDescriptionForNoService() {
  return uiDescriptionForOneButtonDialog(
      "No Service", "\nNo service is set up for this game.\n\nFriends and leaderboards are not available.",
      "OK");
}

std::shared_ptr<LMUIDescription> LMTheming::uiDescriptionForPageUnavailable() {
  return uiDescriptionForOneButtonDialog(
      "Page Unavailable", "\nThe service did not give this page.\n\nPlease try again later.", "OK");
}

void LMTheming::addBackButtonBarToUiDescription(LMUIDescription* description) {
  // Without a group there is no first element to inspect and no place for the bar, so the
  // description is left as it is.
  if (!description || description->numberOfGroups() < 1) return;
  // Held in a local because the string pointer taken from it next must stay valid for the
  // comparison.
  const Value firstElementType = description->elementTypeForItem(0, 0);
  const std::string* firstType = firstElementType.string();
  // Makes a repeated call harmless: a description that already starts with a back bar does not get
  // a second one.
  if (firstType && *firstType == "back_bar") return;
  description->insertElement(Dictionary{{"type", "back_bar"}, {"backtext", "Back"}}, 0, 0);
}
