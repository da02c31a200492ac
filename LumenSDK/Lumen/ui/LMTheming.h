#ifndef LMTHEMING_H
#define LMTHEMING_H

#include "LMError.h"
#include "LMSessionLinks.h"
#include "LMThemeImages.h"
#include "LMThemeRemoteReader.h"

#include <host/Geometry.h>
#include <host/Value.h>
#include <host/ui/Color.h>
#include <host/ui/Image.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class LMPrivateSession;
class LMUIDescription;

// The client's theme store: finds or unpacks the theme the session names, reads and caches
// its skin descriptions (".ctd" JSON files), loads its images with the double-resolution rules and
// turns colour strings and item frames into values.
//
// A theme is a folder under "lumen_themes" in the Documents folder, unpacked from the bundle's
// "<name>.lumentheme" zip (one top folder), or, for a name beginning "http://", files read from
// that base URL. Theme names, skin ids and image paths may come from the service: a name must be
// a single path component, and ids and paths must stay inside the theme folder; anything else is
// refused and logged.
class LMTheming : public LMThemeManagerLink, public LMThemeImages {
 public:
  static LMTheming& sharedInstance();
  static void releaseSharedInstance();
  // Drops the image resizes still waiting for the main loop.
  ~LMTheming() override;
  // Makes the store the session's theme manager, reading remote themes over the network unless
  // another reader is set.
  void installInSession();
  // Where remote themes are read from; without one they have no files.
  void setRemoteReader(std::shared_ptr<LMThemeRemoteReader> reader);

  // Theme selection and files.
  std::optional<std::string> setCurrentTheme(const std::optional<std::string>& name) override;
  bool validateTheme(LMError* error) override;
  const std::optional<std::string>& currentTheme() const { return m_currentTheme; }
  bool currentThemeIsHttp() const { return m_currentThemeIsHttp; }
  static std::string themeRootPath();
  std::optional<std::string> currentThemePath();
  std::optional<std::string> themePathWithDirectory(const std::string& themeName);
  bool isThemeAvailableLocally(const std::string& themeName);
  // On failure error is domain "Lumen" code 1, and archivePath (when given) names the archive.
  bool unzipThemeToLocalStore(const std::string& themeName, LMError* error,
                              std::string* archivePath = nullptr);
  static void deleteFilesInFolder(const std::string& path);

  // Skins.
  std::optional<host::Dictionary> getSkinDescription(const std::string& skinId, bool reportErrors = true);
  std::optional<host::Dictionary> skinDescription(const std::string& skinId) override {
    return getSkinDescription(skinId, false);
  }
  void replaceCachedSkinDescription(const std::string& skinId, host::Dictionary skin) override;
  const host::Dictionary& getMasterDictionary();
  host::ui::Color getMasterConfigTableBackgroundColour();
  host::ui::Color getMasterConfigTableHeaderColour();
  bool getMasterConfigTableSeparatorStyle();
  host::ui::Color getMasterConfigTableItemSeparatorColor();
  int getMasterConfigTableHeaderHeight();
  int getMasterConfigScrollIndicatorStyle();
  std::optional<host::ui::Color> getMasterConfigShortcutColorFromId(const std::string& key);
  static const host::Dictionary* itemForId(const std::string& itemId, const host::Dictionary* skin);
  static bool itemIsStretchy(const host::Dictionary& skin);
  static host::Rect dimensionsFromItem(const host::Dictionary& item);
  static host::ui::Color uiColorFromString(const std::string& text);

  // Images.
  host::ui::Ref<host::ui::Image> getImageFromPath(const std::string& path) override;
  host::ui::Ref<host::ui::Image> doGetImageFromPath(const std::string& relativePath);
  static std::string at2xStringFromPath(const std::string& path);
  bool deviceIsDoubleResolution();
  // Writes a half-size copy of the "@2x" file under the plain path and removes the "@2x" file.
  void resizeThemeImage(const std::string& plainPath, const std::string& doublePath);
  static host::ui::Ref<host::ui::Image> resize2xImage(const host::ui::Image& image);

  // The optional skins the theme has, for the service; nothing until a local theme is resolved.
  std::optional<std::string> themeCapsString() override;

  // The answer every screen of the client gives when the platform asks whether it may turn to
  // orientation: whether the session's lock list holds it, or without a list, whether it is the
  // session's current interface orientation.
  static bool shouldAutorotateToInterfaceOrientationStockAnswer(LMPrivateSession& session, int orientation);

  // Built-in page descriptions.
  static std::shared_ptr<LMUIDescription> uiDescriptionForElement(host::Dictionary element,
                                                                  const std::string& type);
  static std::shared_ptr<LMUIDescription> uiDescriptionForTwoButtonDialog(const std::string& title,
                                                                          const std::string& body,
                                                                          const std::string& button1,
                                                                          const std::string& button2);
  static std::shared_ptr<LMUIDescription> uiDescriptionForOneButtonDialog(const std::string& title,
                                                                          const std::string& body,
                                                                          const std::string& button1);
  static std::shared_ptr<LMUIDescription> uiDescriptionForSplashDialog();
  static std::shared_ptr<LMUIDescription> uiDescriptionForPopup(const std::string& title,
                                                                const std::string& body);
  static std::shared_ptr<LMUIDescription> uiDescriptionForFullScreenSplash(bool landscape, bool onTablet);
  static std::shared_ptr<LMUIDescription> uiDescriptionForNoConnection();
  // Said instead of the above when the client's settings name no service.
  static std::shared_ptr<LMUIDescription> uiDescriptionForNoService();
  // Said instead of the above when the service answered but did not give the page (a 404).
  static std::shared_ptr<LMUIDescription> uiDescriptionForPageUnavailable();
  static void addBackButtonBarToUiDescription(LMUIDescription* description);

 private:
  friend class LumenClient;
  // links: where the theme store installs itself.
  explicit LMTheming(LMSessionLinks& links) : m_links(links) {}

  // Makes name the current theme; the decoded images go when it is another one.
  void makeCurrent(const std::string& name);

  std::optional<host::Data> readThemeFile(const std::string& relativePath);
  std::string themeLocation(const std::string& relativePath) const;
  bool skinHasItem(const std::string& skinId, const std::string& itemId);
  host::ui::Color masterColour(const std::string& key);

  LMSessionLinks& m_links;
  host::Dictionary m_masterDictionary;
  bool m_masterDictionaryRead = false;
  std::optional<std::string> m_currentTheme;
  std::optional<std::string> m_currentThemePath;
  bool m_currentThemeIsHttp = false;
  int m_deviceIsDoubleResolution = 0;  // 0 not yet known, 1 normal screen, 2 double resolution
  host::Dictionary m_skinDescriptionCache;
  // Decoded images by their file's location, so that drawing never decodes a theme image again.
  std::unordered_map<std::string, host::ui::Ref<host::ui::Image>> m_imageCache;
  std::optional<std::string> m_themeCapsCache;
  std::mutex m_readerMutex;
  std::shared_ptr<LMThemeRemoteReader> m_remoteReader;  // under m_readerMutex
};

#endif
