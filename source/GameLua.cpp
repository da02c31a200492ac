#include <GameLua.h>

#include <Cipher.h>
#include <FilesBinding.h>
#include <GameCenterBinding.h>
#include <GameHost.h>
#include <GameSettings.h>
#include <JointsBinding.h>
#include <LumenBinding.h>
#include <ObjectsBinding.h>
#include <ThemesBinding.h>
#include <UniqueID.h>
#include <WorldBinding.h>

#include <audio/AudioOutput.h>
#include <framework/OSInterface.h>
#include <game/Resources.h>
#include <gr/Context.h>
#include <host/FrameStats.h>
#include <io/PathName.h>
#include <lang/Debug.h>
#include <lang/Exception.h>
#include <lang/Integer.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>
#include <pf/common/DeviceID.h>

#include <algorithm>
#include <cstdio>

namespace {

const int KEY_SIZE = 32;

// Most clips of one track of the audio output that play at once: {track, limit}.
const int CLIP_COUNT_LIMITS[][2] = {{1, 4}, {2, 6}, {3, 3}};

// The player's persistent tables: file in the documents folder and the global that holds it.
const std::pair<const char*, const char*> PERSISTENT_TABLES[] = {
    {"highscores.lua", "highscores"}, {"settings.lua", "settings"}, {"lumenachstatus.lua", "lumenAchStatus"}};

}  // namespace

GameLua::GameLua(GameHost& host, game::Resources* resources, lua::LuaState* state, gr::Context* context)
    : lua::LuaObject(state),
      m_context(context),
      m_host(host),
      m_resources(resources),
      m_keyPressedTable(state),
      m_keyReleasedTable(state),
      m_keyHoldTable(state),
      m_cursorTable(state),
      m_bgColor(-1),
      m_theme(*resources, context),
      m_objectsTable(state),
      m_clippedTextTable(state),
      m_topLeftX(0),
      m_topLeftY(0),
      m_worldScale(1.0f),
      m_maskedImage(new MaskedImage(context)),
      m_webViewInterface(state),
      m_filesBinding(std::make_unique<FilesBinding>(*this, host, m_contentKey, m_saveKey, m_deviceKey)),
      m_worldBinding(std::make_unique<WorldBinding>(*this, m_objectsTable, resources)),
      m_jointsBinding(std::make_unique<JointsBinding>(world(), m_objectsTable)),
      m_objectsBinding(
          std::make_unique<ObjectsBinding>(world(), m_objectsTable, resources, *m_jointsBinding)),
      m_themesBinding(std::make_unique<ThemesBinding>(
          *this, m_theme, *m_filesBinding,
          [this] {
            return Theme::View{m_topLeftX, m_topLeftY, m_worldScale, m_worldBinding->physicsScale()};
          },
          [this](float r, float g, float b) { setBGColor(r, g, b); })),
      m_lumenBinding(std::make_unique<LumenBinding>(host)),
      m_gameCenterBinding(std::make_unique<GameCenterBinding>(*this, host, *m_filesBinding)) {
  buildKeys();
  publishScriptFunctions();
  setString("uniqueDeviceId", lang::Ptr<pf::DeviceID>(new pf::DeviceID())->getDeviceIDHash());
  setNumber("screenWidth", float(m_context->width()));
  setNumber("screenHeight", float(m_context->height()));
  publishTables();
  loadPersistentTables();
  m_particles = std::make_unique<Particles>(m_resources, [this](const lang::String& name) {
    return ParticlesBinding::readDefinition(*this, name);
  });
  m_particlesBinding = std::make_unique<ParticlesBinding>(state, *m_particles);
  m_videoPlayer = new pf::VideoPlayer();
  m_appSettings = new pf::AppSettings();
  m_localNotifications = new pf::LocalNotifications();
  m_localNotifications->addListener(this);
}

GameLua::~GameLua() {
  m_localNotifications->removeListener(this);
  savePersistentTables();
}

// The content and save keys are the game's settings (built-in values, or the settings file in the
// bundle folder); the device key mixes the device's identifier into the content key.
void GameLua::buildKeys() {
  const GameSettings settings = GameSettings::loadFromBundle(m_host.os()->getDefaultDataPath());
  m_contentKey = settings.contentKey();
  m_saveKey = settings.saveKey();
  m_deviceKey.resize(KEY_SIZE, 0);
  const lang::String id = getUniqueID();
  for (int i = 0; i < std::min(id.length(), m_contentKey.size()); ++i)
    m_deviceKey[i] = static_cast<unsigned char>(id[i]) ^ m_contentKey[i];
}

// In the scripts' table order, each on the object that does its work: GameLua itself or the binding
// of its piece. Functions that other parts of the game bring take their places between these.
void GameLua::publishScriptFunctions() {
  registerMethod("requestExit", this, &GameLua::requestExit);
  registerMethod("print", this, &GameLua::print);
  registerMethod("setBGColor", this, &GameLua::setBGColor);
  registerMethod("createBox", m_objectsBinding.get(), &ObjectsBinding::createBoxLua);
  registerMethod("createCircle", m_objectsBinding.get(), &ObjectsBinding::createCircleLua);
  registerMethod("createPolygon", m_objectsBinding.get(), &ObjectsBinding::createPolygonLua);
  registerLuaMethod("createJoint", m_jointsBinding.get(), &JointsBinding::createJointLua);
  registerLuaMethod("setJointParameters", m_jointsBinding.get(), &JointsBinding::setJointParameters);
  registerMethod("checkJointLimits", m_jointsBinding.get(), &JointsBinding::checkJointLimits);
  registerMethod("destroyJoint", m_jointsBinding.get(), &JointsBinding::destroyJointLua);
  registerMethod("createThemeSprite", m_themesBinding.get(), &ThemesBinding::createThemeSprite);
  registerMethod("removeThemeSprite", m_themesBinding.get(), &ThemesBinding::removeThemeSprite);
  registerMethod("modifyThemeSprite", m_themesBinding.get(), &ThemesBinding::modifyThemeSprite);
  registerMethod("clearVertices", m_objectsBinding.get(), &ObjectsBinding::clearVertices);
  registerMethod("addVertex", m_objectsBinding.get(), &ObjectsBinding::addVertex);
  registerMethod("applyImpulse", m_objectsBinding.get(), &ObjectsBinding::applyImpulse);
  registerMethod("applyForce", m_objectsBinding.get(), &ObjectsBinding::applyForce);
  registerMethod("setPosition", m_objectsBinding.get(), &ObjectsBinding::setPosition);
  registerMethod("setRotation", m_objectsBinding.get(), &ObjectsBinding::setRotation);
  registerMethod("setVelocity", m_objectsBinding.get(), &ObjectsBinding::setVelocity);
  registerMethod("setAngularVelocity", m_objectsBinding.get(), &ObjectsBinding::setAngularVelocity);
  registerMethod("setPhysicsSimulationScale", m_worldBinding.get(), &WorldBinding::setPhysicsSimulationScale);
  registerMethod("setPhysicsEnabled", m_worldBinding.get(), &WorldBinding::setPhysicsEnabled);
  registerMethod("isPhysicsEnabled", m_worldBinding.get(), &WorldBinding::isPhysicsEnabled);
  registerMethod("setTopLeft", this, &GameLua::setTopLeft);
  registerMethod("removeObject", m_objectsBinding.get(), &ObjectsBinding::removeObject);
  registerMethod("setEditing", m_objectsBinding.get(), &ObjectsBinding::setEditing);
  registerMethod("setWorldScale", this, &GameLua::setWorldScale);
  registerMethod("drawRect", this, &GameLua::drawRect);
  registerMethod("drawTexturedRect", this, &GameLua::drawTexturedRect);
  registerLuaMethod("setRenderState", this, &GameLua::setRenderState);
  registerMethod("loadLevel", this, &GameLua::loadLevel);
  registerMethod("saveLevel", this, &GameLua::saveLevel);
  registerMethod("saveLuaFile", m_filesBinding.get(), &FilesBinding::saveLuaFile);
  registerMethod("createDirectory", m_filesBinding.get(), &FilesBinding::createDirectory);
  registerMethod("checkDirectory", m_filesBinding.get(), &FilesBinding::checkDirectory);
  registerLuaMethod("loadLuaFileToObject", m_filesBinding.get(), &FilesBinding::loadLuaFileToObject);
  registerMethod("drawGameNative", this, &GameLua::drawGame);
  registerMethod("drawBackgroundNative", m_themesBinding.get(), &ThemesBinding::drawBackground);
  registerMethod("drawLayer", m_themesBinding.get(), &ThemesBinding::drawLayer);
  registerMethod("drawParticlesNative", this, &GameLua::drawParticles);
  registerMethod("setSprite", m_objectsBinding.get(), &ObjectsBinding::setSprite);
  registerMethod("setMaterial", m_objectsBinding.get(), &ObjectsBinding::setMaterial);
  registerMethod("setTexture", m_objectsBinding.get(), &ObjectsBinding::setTexture);
  registerMethod("setTheme", m_themesBinding.get(), &ThemesBinding::setTheme);
  registerMethod("setSleeping", m_objectsBinding.get(), &ObjectsBinding::setSleeping);
  registerMethod("drawLine2D", this, &GameLua::drawLine2D);
  registerMethod("drawRectLines", this, &GameLua::drawRectLines);
  registerMethod("drawForegroundNative", m_themesBinding.get(), &ThemesBinding::drawForegroundNative);
  registerMethod("setObjectParameter", m_objectsBinding.get(), &ObjectsBinding::setObjectParameter);
  registerMethod("clipText", this, &GameLua::clipText);
  registerMethod("startNewTrajectory", this, &GameLua::startNewTrajectory);
  registerMethod("addToTrajectory", this, &GameLua::addToTrajectory);
  registerMethod("addPuffToTrajectory", this, &GameLua::addPuffToTrajectory);
  registerMethod("setLevelLimits", this, &GameLua::setLevelLimits);
  registerMethod("goToTaskSwitcherLua", this, &GameLua::goToTaskSwitcherLua);
  registerMethod("setGameOn", this, &GameLua::setGameOn);
  registerMethod("checkForLuaFile", m_filesBinding.get(), &FilesBinding::checkForLuaFile);
  registerMethod("activateLumenUI", m_lumenBinding.get(), &LumenBinding::activateLumenUI);
  registerMethod("activateLumenUIAtProfile", m_lumenBinding.get(), &LumenBinding::activateLumenUIAtProfile);
  registerMethod("deactivateLumenUI", m_lumenBinding.get(), &LumenBinding::deactivateLumenUI);
  registerMethod("postHighscore", m_gameCenterBinding.get(), &GameCenterBinding::postHighscore);
  registerMethod("unlockAchievement", m_gameCenterBinding.get(), &GameCenterBinding::unlockAchievement);
  registerMethod("showLumenSplash", m_lumenBinding.get(), &LumenBinding::showLumenSplash);
  registerMethod("isLumenSplashShowing", m_lumenBinding.get(), &LumenBinding::isLumenSplashShowing);
  registerMethod("isLumenUIShowing", m_lumenBinding.get(), &LumenBinding::isLumenUIShowing);
  registerMethod("userEnabledLumen", m_lumenBinding.get(), &LumenBinding::userEnabledLumen);
  registerMethod("avoidLumenBackgroundActivity", m_lumenBinding.get(),
                 &LumenBinding::avoidLumenBackgroundActivity);
  registerMethod("initGameCenter", m_gameCenterBinding.get(), &GameCenterBinding::initGameCenter);
  registerMethod("getLeaderboardScoresForPlayers", this, &GameLua::getLeaderboardScoresForPlayers);
  registerMethod("getLeaderboardScoresForRange", m_gameCenterBinding.get(),
                 &GameCenterBinding::getLeaderboardScoresForRange);
  registerMethod("showLeaderboards", m_gameCenterBinding.get(), &GameCenterBinding::showLeaderboards);
  registerMethod("showAchievements", m_gameCenterBinding.get(), &GameCenterBinding::showAchievements);
  registerMethod("showAdvertisement", this, &GameLua::showAdvertisement);
  registerMethod("hideAdvertisement", this, &GameLua::hideAdvertisement);
  registerMethod("showVideoAdvertisement", this, &GameLua::showVideoAdvertisement);
  registerMethod("requestVideoAd", this, &GameLua::requestVideoAd);
  registerMethod("requestAndShowVideo", this, &GameLua::requestAndShowVideo);
  registerMethod("requestAd", this, &GameLua::requestAd);
  registerMethod("stopAds", this, &GameLua::stopAds);
  registerMethod("getCurrentLocale", this, &GameLua::getCurrentLocale);
  registerMethod("logFlurryEvent", this, &GameLua::logFlurryEvent);
  registerMethod("logFlurryEventWithParam", this, &GameLua::logFlurryEventWithParam);
  registerMethod("logFlurryEventWithParams", this, &GameLua::logFlurryEventWithParams);
  registerMethod("addNotificationAfter", this, &GameLua::addNotificationAfter);
  registerMethod("removeNotification", this, &GameLua::removeNotification);
  registerMethod("removeAllNotifications", this, &GameLua::removeAllNotifications);
  registerMethod("setNotificationCallback", this, &GameLua::setNotificationCallback);
  registerMethod("getAngle", m_objectsBinding.get(), &ObjectsBinding::getAngle);
  registerLuaMethod("getWorldPoint", m_objectsBinding.get(), &ObjectsBinding::getWorldPoint);
  registerLuaMethod("getLocalPoint", m_objectsBinding.get(), &ObjectsBinding::getLocalPoint);
  registerMethod("printGlobals", this, &GameLua::printGlobals);
  registerMethod("playVideo", this, &GameLua::playVideo);
  registerMethod("setMaxTranslation", m_worldBinding.get(), &WorldBinding::setMaxTranslation);
}

void GameLua::loadLuaFile(const lang::String& file, const lang::String& global) {
  m_filesBinding->loadLuaFile(file, global);
}

void GameLua::compile(const lang::String& path) {
  m_filesBinding->compile(path);
}

lua::LuaTable GameLua::loadPersistentFile(const lang::String& file) {
  return m_filesBinding->loadPersistentFile(file);
}

void GameLua::createAssets() {
  loadLuaFile(getString("scriptPath") + "/blocks.lua", "blockTable");
  m_worldBinding->takeBlockTable(getTable("blockTable"));
  call("createStartUpAssets");
  audio::AudioOutput* output = m_resources->getAudioOutput();
  if (!output) return;
  for (const auto& [track, limit] : CLIP_COUNT_LIMITS) output->setClipCountLimit(track, limit);
}

void GameLua::publishTables() {
  setTable("keyPressed", m_keyPressedTable);
  setTable("keyReleased", m_keyReleasedTable);
  setTable("keyHold", m_keyHoldTable);
  setTable("cursor", m_cursorTable);
  setTable("clippedText", m_clippedTextTable);
  setTable("objects", m_objectsTable);
}

void GameLua::loadPersistentTables() {
  for (const auto& [file, global] : PERSISTENT_TABLES) setTable(global, loadPersistentFile(file));
}

// Runs on the way out of the process: a script failure here must neither cost the player's
// settings nor end the process abnormally, so each step reports its failure and the next runs.
void GameLua::savePersistentTables() {
  try {
    call("calculatePlaytime");
  } catch (const lang::Exception& e) {
    e.showExceptionDialog();
  }
  try {
    m_filesBinding->saveLuaFile("settings.lua", "settings", true);
  } catch (const lang::Exception& e) {
    e.showExceptionDialog();
  }
}

LevelWorld& GameLua::world() {
  return m_worldBinding->world();
}

void GameLua::update(float dt) {
  startAudioIfAllowed();
  m_localNotifications->checkForNotifications();
  setNumber("screenWidth", float(m_context->width()));
  setNumber("screenHeight", float(m_context->height()));
  const double zoomChange = double(m_host.zoom()) - double(m_host.previousZoom());
  if (zoomChange != 0.0) setNumber("zoomLevel", float(double(getNumber("zoomLevel")) + zoomChange * 0.5));
  publishTouches();
  if (m_worldBinding->isPhysicsEnabled()) {
    host::FrameStats::Timer physics(host::FrameStats::PHYSICS);
    m_worldBinding->stepWorld(dt);
  } else {
    m_worldBinding->stopRollingSounds();
  }
  {
    host::FrameStats::Timer scripts(host::FrameStats::SCRIPTS);
    call("update", dt, dt);
  }
  // The scripts may have switched physics off: the flag is read again.
  if (m_worldBinding->isPhysicsEnabled()) m_particles->update(dt);
}

// An output stopped by a pause comes back once audio is active again and the player allows sound.
void GameLua::startAudioIfAllowed() {
  if (!m_host.audioActive() || !isTable("settings")) return;
  const lua::LuaTable settings = getTable("settings");
  if (!(settings.isBoolean("audioEnabled") && settings.getBoolean("audioEnabled"))) return;
  const audio::AudioOutput* output = m_resources->getAudioOutput();
  if (output && !output->isStarted()) m_resources->startAudioOutput();
}

void GameLua::publishTouches() {
  lua::LuaTable touches(luaState());
  const lang::Array<framework::TouchEvent>& current = m_host.touches();
  for (const framework::TouchEvent& touch : current) {
    lua::LuaTable position(luaState());
    position.setNumber("x", float(touch.x));
    position.setNumber("y", float(touch.y));
    char id[24];
    std::snprintf(id, sizeof id, "%d", int(touch.id));
    touches.setTable(id, position);
  }
  setTable("touches", touches);
  setNumber("touchcount", float(current.size()));
}

void GameLua::activate(bool active) {
  if (!m_filesBinding->scriptsCompiled()) return;
  if (m_appSettings->isBoolean("notifications") && !m_appSettings->getBoolean("notifications"))
    m_localNotifications->removeAllNotifications();
  call(active ? "gameResumed" : "gamePaused");
}

void GameLua::videoPlayEnded() {
  m_host.os()->startUpdate();
  m_host.activateAudio(true);
}

// Called from the platform's delivery, where nothing could handle a script failure: it is reported
// here.
void GameLua::notificationReceived(const lang::String& eventName) {
  if (m_notificationCallback.length() == 0) return;
  try {
    call(m_notificationCallback.c_str(), eventName);
  } catch (const lang::Exception& e) {
    e.showExceptionDialog();
  }
}

void GameLua::requestExit() {
  m_host.quit(0);
}

// The text is never a format pattern.
void GameLua::print(const lang::String& text) {
  lang::Debug::printf("%s\n", text.c_str());
}

void GameLua::setBGColor(float r, float g, float b) {
  // NaN fails every comparison, so it ends up as 255.
  auto component = [](float c) { return int(std::max(!(c <= 255.0f) ? 255.0f : c, 0.0f)); };
  m_bgColor = (component(r) << 16) | (component(g) << 8) | component(b);
}

void GameLua::setTopLeft(float x, float y) {
  m_topLeftX = x;
  m_topLeftY = y;
}

void GameLua::setWorldScale(float scale) {
  m_worldScale = scale;
  m_host.setZooms(scale);
}

void GameLua::setLevelLimits(float left, float, float right, float) {
  world().setLevelLimits(lang::Integer::saturate(left), lang::Integer::saturate(right));
}

void GameLua::setGameOn(bool on) {
  m_host.os()->allowSleep(!on);
}

// Services this platform does not have: the scripts' calls do nothing.
void GameLua::goToTaskSwitcherLua() {}
void GameLua::getLeaderboardScoresForPlayers() {}
void GameLua::showAdvertisement() {}
void GameLua::hideAdvertisement() {}
void GameLua::showVideoAdvertisement() {}
void GameLua::requestVideoAd() {}
void GameLua::requestAndShowVideo() {}
void GameLua::requestAd() {}
void GameLua::stopAds() {}

bool GameLua::addNotificationAfter(const lang::String& eventName, float seconds, const lang::String& text) {
  return m_localNotifications->addNotificationAfter(eventName, seconds, text);
}

bool GameLua::removeNotification(const lang::String& eventName) {
  return m_localNotifications->removeNotification(eventName);
}

void GameLua::removeAllNotifications() {
  m_localNotifications->removeAllNotifications();
}

void GameLua::setNotificationCallback(const lang::String& functionName) {
  m_notificationCallback = functionName;
}

// The names of the scripts' globals other than functions, as diagnostics.
void GameLua::printGlobals() {
  lua::LuaState* state = luaState();
  lua::LuaStackRestore guard(state);
  lua::LuaState::pushTable(state->interpreter(), this);
  state->pushNil();
  while (state->next(-2)) {
    if (state->type(-1) != lua::LuaState::TYPE_FUNCTION) {
      if (state->type(-2) == lua::LuaState::TYPE_STRING)
        lang::Debug::printf("Name: %s\n", state->toString(-2));
      if (state->type(-2) == lua::LuaState::TYPE_NUMBER)
        lang::Debug::printf("Number: %f\n", state->toNumber(-2));
    }
    state->pop(1);
  }
}

// Frames and sound stop while the movie plays; videoPlayEnded brings them back.
void GameLua::playVideo(const lang::String& file) {
  FilesBinding::checkScriptFileName(file);
  if (!m_videoPlayer->playFullscreen(m_filesBinding->dataPath(file), this)) return;
  m_host.os()->stopUpdate();
  m_host.activateAudio(false);
}

// The game service's results go to the binding that publishes them to the scripts.
void GameLua::prepareGameCenter(GameCenter* service, const lang::String& playerID,
                                const lang::String& alias) {
  m_gameCenterBinding->prepareGameCenter(service, playerID, alias);
}

void GameLua::removeGameCenter() {
  m_gameCenterBinding->removeGameCenter();
}

void GameLua::removeSupport() {
  m_gameCenterBinding->removeSupport();
}

void GameLua::hideLoadingInitGameCenter() {
  m_gameCenterBinding->hideLoadingInitGameCenter();
}

void GameLua::showAchievementPopUp(const lang::String& identifier) {
  m_gameCenterBinding->showAchievementPopUp(identifier);
}

void GameLua::stopMainMenuAnimation(const lang::String& which) {
  m_gameCenterBinding->stopMainMenuAnimation(which);
}

void GameLua::getAchievements() {
  m_gameCenterBinding->getAchievements();
}

void GameLua::getLeaderboardCategories() {
  m_gameCenterBinding->getLeaderboardCategories();
}

void GameLua::setAchievements(lang::Array<AchievementData> records) {
  m_gameCenterBinding->setAchievements(std::move(records));
}

void GameLua::setAchievementMetaData(lang::Array<AchievementData> records) {
  m_gameCenterBinding->setAchievementMetaData(std::move(records));
}

void GameLua::setLeaderboardScores(lang::Array<ScoreData> scores, const lang::String& category, int range,
                                   int localRank, int localScore) {
  m_gameCenterBinding->setLeaderboardScores(std::move(scores), category, range, localRank, localScore);
}

void GameLua::setLeaderboardCategories(
    lang::Hashtable<lang::String, lang::String, lang::Hash<lang::String>>& categories) {
  m_gameCenterBinding->setLeaderboardCategories(categories);
}

void GameLua::highScoresPosted(const lang::String& category) {
  m_gameCenterBinding->highScoresPosted(category);
}

void GameLua::gameCenterEnded(GameCenter* service) {
  m_gameCenterBinding->forgetGameCenter(service);
}
