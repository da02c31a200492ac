#include <GameApp.h>
#include <GameCenter.h>
#include <GameFiles.h>
#include <GameFlurry.h>
#include <GameLua.h>
#include <GameLumen.h>
#include <GameRatewell.h>
#include <GameSettings.h>
#include <LMClientSettings.h>
#include <TextBinding.h>

#include <framework/OSInterface.h>
#include <game/LuaResources.h>
#include <gr/Context.h>
#include <host/Application.h>
#include <host/Paths.h>
#include <io/FileBundle.h>
#include <io/FileInputStream.h>
#include <io/RegularFile.h>
#include <lang/Debug.h>
#include <lua/LuaState.h>
#include <pf/OrientationObserver.h>
#include <pf/common/Accelerometer.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <iterator>
#include <optional>
#include <sstream>

// The game's edition, chosen when building: the lite edition reads its own leaderboard and
// achievement files; all three only reach the scripts otherwise.
#ifndef GAME_LITE_VERSION
#define GAME_LITE_VERSION false
#endif
#ifndef GAME_HD_VERSION
#define GAME_HD_VERSION false
#endif
#ifndef GAME_BETA_VERSION
#define GAME_BETA_VERSION false
#endif

namespace {

// The game's data in its bundle.
const char DATA_FOLDER[] = "data_iphone";

// Set by framework::configure, used by the constructor, emptied once start-up has used them.
lang::String s_datapath;
lang::String s_imagePath;
lang::String s_fontPath;
lang::String s_audioPath;
lang::String s_localizationPath;
lang::String s_levelPath;
lang::String s_scriptPath;
lang::String s_deviceModel;

const bool s_liteVersion = GAME_LITE_VERSION;
const bool s_isHDVersion = GAME_HD_VERSION;
const bool s_betaVersion = GAME_BETA_VERSION;

// The keys each frame publishes to the scripts, in publishing order.
const framework::App::KeyType MIRRORED_KEYS[] = {framework::App::KEY_LBUTTON, framework::App::KEY_BACK,
                                                 framework::App::KEY_MENU, framework::App::KEY_VOLUME_UP,
                                                 framework::App::KEY_VOLUME_DOWN};

const float VOLUME_STEP = 0.1f;
// Tilt beyond this (either way) turns the screen; the band between keeps the current orientation.
const float TILT_THRESHOLD = 0.75f;
const float MIN_ZOOM = 0.01f;
const float MAX_ZOOM = 100.0f;

void clearAll(bool (&flags)[framework::App::KEY_COUNT]) {
  std::fill(std::begin(flags), std::end(flags), false);
}

// The bundle's build lists every file it makes here, one path from the bundle folder a line. An
// install copies nothing while one of them is missing, and the game does not start: a build stopped
// midway leaves the data folder without some of its scripts or the client's theme.
const char BUNDLE_LIST[] = "bundle-files.txt";
// A path a line: room for tens of thousands of files.
const size_t MAX_BUNDLE_LIST_BYTES = 1 << 20;
// How every line about a bundle that holds no game ends: the folder may not be the game's.
const char NAME_THE_BUNDLE[] = "name the game's bundle folder with --bundle DIR";

// The first file the bundle's list names that is not there. A bundle without a list (put together by
// other means than the build) is taken as it is.
std::optional<lang::Format> missingBundleFile(const lang::String& bundle) {
  const std::string folder = bundle.c_str(), list = folder + "/" + BUNDLE_LIST;
  const io::ReadResult<std::string> listed = io::readRegularFile(list, MAX_BUNDLE_LIST_BYTES);
  if (listed.failure == io::ReadFailure::MISSING) return std::nullopt;
  if (!listed.value)
    return lang::Format("the game in {0} cannot be checked (cannot read its {1}: {2}): {3}", bundle,
                        BUNDLE_LIST, listed.whyNot.c_str(), NAME_THE_BUNDLE);
  std::istringstream lines(*listed.value);
  struct stat status;
  for (std::string file; std::getline(lines, file);) {
    if (file.empty() || stat((folder + "/" + file).c_str(), &status) == 0) continue;
    return lang::Format("the game in {0} is half built (it has no {1}): build it again, or {2}", bundle,
                        file.c_str(), NAME_THE_BUNDLE);
  }
  return std::nullopt;
}

// Without its data folder, or with some of its files missing, the bundle holds no game: the start
// ends at once, with one message that says where the bundle was looked for, rather than with an error
// for every file that cannot load.
std::optional<lang::Format> missingGame(const lang::String& bundle) {
  struct stat status;
  const lang::String data = bundle + "/" + DATA_FOLDER;
  if (stat(data.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return missingBundleFile(bundle);
  return lang::Format("no game in {0} (it has no {1} folder): {2}", bundle, DATA_FOLDER, NAME_THE_BUNDLE);
}

void checkBundle(const lang::String& bundle) {
  if (const std::optional<lang::Format> problem = missingGame(bundle))
    lang::throwError(lang::Exception(*problem));
}

// The program refuses a bundle without the game before it takes the user data folder.
[[maybe_unused]] const bool s_checksBundles =
    host::Application::setBundleCheck([](const std::string& bundle) {
      const std::optional<lang::Format> problem = missingGame(bundle.c_str());
      return problem ? std::optional<std::string>(problem->format().c_str()) : std::nullopt;
    });

// The desktop shows the game's notifications by the game's name. The notifications kept from
// earlier runs are shown and handed to timers before the game launches, so the name is taken as
// soon as the options name the bundle.
[[maybe_unused]] const bool s_takesOptions = host::Application::addOptionsTaker([](const host::Options&) {
  std::string name;  // the program's own, when the settings do not read: the launch reports them
  try {
    name = GameSettings::loadFromBundle(host::Paths::bundleDirectory().c_str()).displayName();
  } catch (const lang::Throwable&) {
  }
  host::Application::shared().setDisplayName(name);
});

}  // namespace

GameApp::GameApp(gr::Context* context, framework::OSInterface* os)
    : App(os), m_zoom(1.0f), m_previousZoom(1.0f), m_audioActive(false) {
  clearAll(m_keyPressed);
  clearAll(m_keyReleased);
  m_luaState = new lua::LuaState();
  m_accelerometer = new pf::Accelerometer();
  m_luaResources = new game::LuaResources(m_luaState, context);
  setDataPath(s_datapath);
  context->setShaderPath(path("shaders/"));
  m_luaResources->setPath(path(""));
  installBundleIndex();
  if (context->nativeWidth() == 640 && context->nativeHeight() == 960) s_deviceModel = "iphone4";

  m_gameLua = new GameLua(*this, m_luaResources->getResources(), m_luaState, context);
  publishPathsAndEdition();
  loadStartUpFiles();
  m_gameLua->files().compile(path(s_scriptPath + "/gamelogic.lua"));
  for (lang::String* value : {&s_datapath, &s_imagePath, &s_fontPath, &s_audioPath, &s_localizationPath,
                              &s_levelPath, &s_scriptPath, &s_deviceModel})
    *value = "";
  publishKeyNames();
  m_gameLua->createAssets();
  m_gameLua->texts().getCurrentLocale();
  applyStoredVolume();
  if (os->isSilentProfile() && m_gameLua->isTable("settings"))
    m_gameLua->getTable("settings").setBoolean("audioEnabled", false);
  m_accelerometer->start();
  startServices(GameSettings::loadFromBundle(os->getDefaultDataPath()));
  startGameCenter(context);
}

GameApp::~GameApp() {
  GameLumen::end();
  GameFlurry::endSession();
  GameRatewell::appStopping();
  m_gameCenter.reset();
  s_datapath = "";
  // The script object first: its destructor runs the scripts once more, and they reach the
  // resources.
  m_gameLua = nullptr;
  m_luaResources = nullptr;
  m_accelerometer = nullptr;
  m_luaState = nullptr;
  if (io::FileInputStream::sm_fileBundle == m_fileBundle) io::FileInputStream::sm_fileBundle = nullptr;
  m_fileBundle = nullptr;
}

// Without an index (or with a damaged one) files are read directly.
void GameApp::installBundleIndex() {
  try {
    m_fileBundle = new io::FileBundle();
    m_fileBundle->parseIndex(path("bundleIndex.idx"), path(""));
    io::FileInputStream::sm_fileBundle = m_fileBundle;
  } catch (...) {
    lang::Debug::printf("Can't find bundle, using files directly...\n");
  }
}

void GameApp::publishPathsAndEdition() {
  const std::pair<const char*, const lang::String*> paths[] = {
      {"imagePath", &s_imagePath},    {"fontPath", &s_fontPath},
      {"audioPath", &s_audioPath},    {"localizationPath", &s_localizationPath},
      {"levelPath", &s_levelPath},    {"scriptPath", &s_scriptPath},
      {"deviceModel", &s_deviceModel}};
  for (const auto& [name, value] : paths) m_gameLua->setString(name, *value);
  m_gameLua->setBoolean("isLiteVersion", s_liteVersion);
  m_gameLua->setBoolean("isHDVersion", s_isHDVersion);
  m_gameLua->setBoolean("isBetaVersion", s_betaVersion);
}

void GameApp::loadStartUpFiles() {
  const lang::String edition = s_liteVersion ? "/iphonelite" : "/iphone";
  GameFiles& files = m_gameLua->files();
  files.loadLuaFile(s_scriptPath + "/starLimits.lua", "starTable");
  files.loadLuaFile(s_scriptPath + edition + "/leaderboards.lua", "leaderboards");
  files.loadLuaFile(s_scriptPath + edition + "/achievements.lua", "");
  files.loadLuaFile(s_scriptPath + "/loadlist.lua", "");
}

void GameApp::publishKeyNames() {
  clearAll(m_keyPressed);
  clearAll(m_keyReleased);
  lua::LuaTable* tables[] = {&m_gameLua->keyPressedTable(), &m_gameLua->keyReleasedTable(),
                             &m_gameLua->keyHoldTable()};
  for (int key = 0; key < KEY_COUNT; ++key) {
    for (lua::LuaTable* table : tables) table->setBoolean(toString(KeyType(key)), false);
  }
}

void GameApp::applyStoredVolume() {
  float volume = 1.0f;
  if (m_gameLua->isTable("settings")) {
    const lua::LuaTable settings = m_gameLua->getTable("settings");
    if (settings.isNumber("volume")) volume = settings.getNumber("volume");
  }
  m_luaResources->getResources()->setMasterVolume(volume);
}

void GameApp::startServices(const GameSettings& settings) {
  GameRatewell::appStarted(settings);
  GameFlurry::startSession(settings.analyticsKey(s_liteVersion).c_str());
  // The client's settings file is the edition's: each edition's build ships its own credentials.
  const LMClientSettings& client = GameLumen::clientSettings();
  GameLumen::init(client.appId().c_str(), client.secretKey().c_str());
}

void GameApp::startGameCenter(gr::Context* context) {
  m_gameCenter = std::make_unique<GameCenter>(this, &m_gameLua->gameCenterListener(), context);
  const bool available = m_gameCenter->isGameCenterAvailable();
  m_gameLua->setBoolean("gameCenterSupported", available);
  if (available) {
    m_gameCenter->firstInit();
  } else {
    lang::Debug::printf("GameCenter support not available.");
  }
}

void GameApp::update(float dt, gr::Context* context, int) {
  applyPinchZoom();
  mirrorKeys();
  applyVolumeKeys();
  followTilt(context);
  applyResolutionRequest(context);
  {
    gr::Context::RenderScene scene(context);
    context->clear(static_cast<unsigned int>(m_gameLua->getBGColor()), true, true, true);
    m_gameLua->update(dt);
  }
  context->present();
  context->statistics.reset();
}

// Two touches pinch: the zoom follows the ratio of their distance to the distance at the start.
void GameApp::applyPinchZoom() {
  static bool zooming = false;
  static float initialDistance;
  static float initialScale;
  const lang::Array<framework::TouchEvent>& current = touches();
  if (current.size() != 2) {
    zooming = false;
    return;
  }
  const float dx = float(current[0].x) - float(current[1].x);
  const float dy = float(current[0].y) - float(current[1].y);
  const float distance = std::sqrt(dx * dx + dy * dy);
  if (!zooming) {
    zooming = true;
    initialDistance = distance;
    initialScale = m_zoom;
  }
  if (initialDistance > FLT_MIN && initialDistance < FLT_MAX)
    m_zoom = distance / initialDistance * initialScale;
}

void GameApp::mirrorKeys() {
  for (KeyType key : MIRRORED_KEYS) {
    const char* name = toString(key);
    m_gameLua->keyPressedTable().setBoolean(name, m_keyPressed[key]);
    m_gameLua->keyReleasedTable().setBoolean(name, m_keyReleased[key]);
    m_gameLua->keyHoldTable().setBoolean(name, isKeyDown(key));
    m_keyPressed[key] = false;
    m_keyReleased[key] = false;
  }
}

void GameApp::applyVolumeKeys() {
  const lua::LuaTable& pressed = m_gameLua->keyPressedTable();
  if (pressed.getBoolean("VOLUME_UP") || pressed.getBoolean("ADD")) stepVolume(VOLUME_STEP);
  if (pressed.getBoolean("VOLUME_DOWN") || pressed.getBoolean("SUBTRACT")) stepVolume(-VOLUME_STEP);
}

void GameApp::stepVolume(float step) {
  const float volume = std::max(std::min(m_luaResources->getMasterVolume() + step, 1.0f), 0.0f);
  m_luaResources->setMasterVolume(volume);
  m_gameLua->getTable("settings").setNumber("volume", volume);
}

void GameApp::followTilt(gr::Context* context) {
  const float y = m_accelerometer->getDataFiltered().y;
  const bool turnedLeft = context->orientation() == gr::Context::ORIENTATION_90;
  if (!turnedLeft && y <= -TILT_THRESHOLD) {
    turnTo(gr::Context::ORIENTATION_90);
  } else if (turnedLeft && y > TILT_THRESHOLD) {
    turnTo(gr::Context::ORIENTATION_270);
  }
}

void GameApp::turnTo(gr::Context::OrientationType orientation) {
  os()->setOrientation(orientation);
  GameLumen::lockToOrientation(orientation);
  m_gameCenter->setOrientation(orientation);
  gCurrentOrientation = orientation;
  if (gOrientationObserver)
    gOrientationObserver->onOrientationChanged(pf::OrientationObserver::OrientationType(orientation));
}

void GameApp::applyResolutionRequest(gr::Context* context) {
  const GameLua& scripts = *m_gameLua;
  if (!(scripts.isString("deviceModel") && scripts.getString("deviceModel") == "iphone4")) return;
  if (!(scripts.isBoolean("changeResolution") && scripts.getBoolean("changeResolution"))) return;
  if (scripts.isString("wantedResolution") && scripts.getString("wantedResolution") == "FULL") {
    os()->setResolution(context->nativeWidth(), context->nativeHeight());
    lang::Debug::printf("Retina resolution\n");
  } else {
    os()->setResolution(context->nativeWidth() / 2, context->nativeHeight() / 2);
    lang::Debug::printf("Half resolution\n");
  }
  m_gameLua->setBoolean("changeResolution", false);
}

void GameApp::keyDown(KeyType key) {
  if (key >= 0 && key < KEY_COUNT) m_keyPressed[key] = true;
}

void GameApp::keyUp(KeyType key) {
  if (key >= 0 && key < KEY_COUNT) m_keyReleased[key] = true;
}

void GameApp::mouseMove(int x, int y) {
  if (!m_gameLua) return;
  m_gameLua->cursorTable().setNumber("x", float(x));
  m_gameLua->cursorTable().setNumber("y", float(y));
}

void GameApp::mouseWheel(int steps) {
  if (!isKeyDown(KEY_CONTROL)) {
    m_previousZoom = m_zoom;
    float step = m_zoom < 1.0f ? 0.1f : 0.2f;
    if (isKeyDown(KEY_SHIFT)) step *= 0.05f;
    if ((steps < 0 && m_zoom > MIN_ZOOM) || (steps > 0 && m_zoom < MAX_ZOOM)) m_zoom += step * float(steps);
    m_zoom = std::min(std::max(m_zoom, MIN_ZOOM), MAX_ZOOM);
  }
  m_gameLua->cursorTable().setNumber("wheel", float(steps));
  m_gameLua->cursorTable().setBoolean("wheelTriggered", true);
}

void GameApp::activate(bool active) {
  App::activate(active);
  if (m_gameLua) m_gameLua->activate(active);
  if (active) {
    m_accelerometer->start();
  } else {
    m_accelerometer->stop();
  }
}

bool GameApp::activateAudio(bool active) {
  m_audioActive = active;
  bool enabled = true;
  if (m_gameLua && m_gameLua->isTable("settings")) {
    const lua::LuaTable settings = m_gameLua->getTable("settings");
    if (settings.isBoolean("audioEnabled")) enabled = settings.getBoolean("audioEnabled");
  }
  game::Resources* resources = m_luaResources->getResources();
  if (!active) {
    resources->stopAudioInput();
    resources->stopAudioOutput();
    return true;
  }
  const bool started = enabled && resources->getAudioOutput() ? resources->startAudioOutput() : true;
  if (resources->getAudioInput()) resources->startAudioInput();
  return started;
}

lua::LuaObject* GameApp::scripts() const {
  return m_gameLua;
}

void GameApp::openLumenUI() {
  GameLumen::activate(this);
}

void GameApp::openLumenUIAtProfile() {
  GameLumen::activateAtProfile(this);
}

void GameApp::closeLumenUI() {
  GameLumen::deactivate(this);
}

namespace framework {

void configure(App::Configuration& config, OSInterface& os) {
  checkBundle(os.getDefaultDataPath());
  config.name = GameSettings::loadFromBundle(os.getDefaultDataPath()).displayName().c_str();
  config.orientation = 3;
  config.fullscreen = true;
  s_datapath = DATA_FOLDER;
  s_imagePath = "images";
  s_fontPath = "fonts";
  s_audioPath = "audio";
  s_localizationPath = "localization";
  s_levelPath = "levels";
  s_scriptPath = "scripts";
  s_deviceModel = "iphone";
}

// The shell gets the constructor's exception; the new expression frees the memory on the way.
App* init(OSInterface* os, gr::Context* context) {
  return new GameApp(context, os);
}

}  // namespace framework
