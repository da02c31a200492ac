#include <GameLua.h>

#include <AnalyticsBinding.h>
#include <ApplicationBinding.h>
#include <DrawingBinding.h>
#include <FilesBinding.h>
#include <GameCenterBinding.h>
#include <GameFiles.h>
#include <GameHost.h>
#include <JointsBinding.h>
#include <LevelDrawing.h>
#include <LevelFilesBinding.h>
#include <LumenBinding.h>
#include <ObjectsBinding.h>
#include <Particles.h>
#include <ParticlesBinding.h>
#include <Scripts.h>
#include <TextBinding.h>
#include <ThemesBinding.h>
#include <TrajectoriesBinding.h>
#include <WorldBinding.h>

#include <audio/AudioOutput.h>
#include <game/Resources.h>
#include <gr/Context.h>
#include <host/FrameStats.h>
#include <lang/Exception.h>
#include <lua/LuaState.h>
#include <pf/common/DeviceID.h>

#include <cstdio>

namespace {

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
      m_objectsTable(state),
      m_appSettings(new pf::AppSettings()),
      m_webViewInterface(state),
      m_theme(*resources, context),
      m_maskedImage(new MaskedImage(context)) {
  const Scripts scripts(*this);
  // The files first, with their keys: nothing is read before them. The world binding makes the
  // physics world (as its listener), which the level's drawing and the other bindings work on.
  m_files = std::make_unique<GameFiles>(scripts, host);
  m_particles = std::make_unique<Particles>(resources, [scripts](const lang::String& name) {
    return ParticlesBinding::readDefinition(scripts, name);
  });
  m_worldBinding = std::make_unique<WorldBinding>(scripts, m_objectsTable, resources);
  m_levelDrawing = std::make_unique<LevelDrawing>(context, *resources, world(), *m_maskedImage,
                                                  m_trajectories, *m_particles);
  buildBindings(scripts);
  for (const ScriptFunction& function : scriptFunctions()) function.publishInto(*this);
  setString("uniqueDeviceId", lang::Ptr<pf::DeviceID>(new pf::DeviceID())->getDeviceIDHash());
  setNumber("screenWidth", float(m_context->width()));
  setNumber("screenHeight", float(m_context->height()));
  publishTables();
  loadPersistentTables();
}

GameLua::~GameLua() {
  savePersistentTables();
}

// Each is handed the scripts' table and the parts it works on, never another binding: the level
// files' binding reaches the world step through its LevelLoading side.
void GameLua::buildBindings(const Scripts& scripts) {
  m_particlesBinding = std::make_unique<ParticlesBinding>(luaState(), *m_particles);
  m_applicationBinding = std::make_unique<ApplicationBinding>(scripts, m_host, *m_appSettings);
  m_drawingBinding =
      std::make_unique<DrawingBinding>(m_context, *m_resources, m_host, m_view, world(), *m_levelDrawing);
  m_objectsBinding = std::make_unique<ObjectsBinding>(world(), m_objectsTable, m_resources);
  m_jointsBinding = std::make_unique<JointsBinding>(world(), m_objectsTable);
  m_themesBinding = std::make_unique<ThemesBinding>(scripts, m_theme, *m_files, m_view);
  m_levelFilesBinding = std::make_unique<LevelFilesBinding>(scripts, m_objectsTable, *m_files, world(),
                                                            *m_worldBinding, *m_particles, m_trajectories);
  m_filesBinding = std::make_unique<FilesBinding>(scripts, *m_files);
  m_textBinding = std::make_unique<TextBinding>(scripts, *m_resources, *m_appSettings);
  m_trajectoriesBinding = std::make_unique<TrajectoriesBinding>(m_trajectories);
  m_lumenBinding = std::make_unique<LumenBinding>(m_host);
  m_gameCenterBinding = std::make_unique<GameCenterBinding>(scripts, m_host, *m_files);
  m_analyticsBinding = std::make_unique<AnalyticsBinding>(scripts);
}

ScriptFunctionList GameLua::scriptFunctions() {
  return joinInTableOrder({m_applicationBinding->scriptFunctions(), m_drawingBinding->scriptFunctions(),
                           m_objectsBinding->scriptFunctions(), m_jointsBinding->scriptFunctions(),
                           m_themesBinding->scriptFunctions(), m_worldBinding->scriptFunctions(),
                           m_levelFilesBinding->scriptFunctions(), m_filesBinding->scriptFunctions(),
                           m_textBinding->scriptFunctions(), m_trajectoriesBinding->scriptFunctions(),
                           m_lumenBinding->scriptFunctions(), m_gameCenterBinding->scriptFunctions(),
                           m_analyticsBinding->scriptFunctions()});
}

void GameLua::createAssets() {
  m_files->loadLuaFile(getString("scriptPath") + "/blocks.lua", "blockTable");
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
  setTable("objects", m_objectsTable);
}

void GameLua::loadPersistentTables() {
  for (const auto& [file, global] : PERSISTENT_TABLES) setTable(global, m_files->loadPersistentFile(file));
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
    m_files->saveLuaFile("settings.lua", "settings", true);
  } catch (const lang::Exception& e) {
    e.showExceptionDialog();
  }
}

GameCenterListener& GameLua::gameCenterListener() {
  return *m_gameCenterBinding;
}

LevelWorld& GameLua::world() {
  return m_worldBinding->world();
}

void GameLua::update(float dt) {
  startAudioIfAllowed();
  m_applicationBinding->checkForNotifications();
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
  if (!m_files->scriptsCompiled()) return;
  m_applicationBinding->removeNotificationsTurnedOff();
  call(active ? "gameResumed" : "gamePaused");
}
