-- Topple Town: the game logic. The engine runs this file with the game's global table, then
-- calls the functions below by name. The game opens on its title screen: a sky over a meadow,
-- the title on a yellow banner, a small tower of blocks, a pebble and a prompt. A tap there
-- opens the meadow level: a launcher, one pebble and a hut of wood, stone and ice in front of
-- the meadow theme's clouds and hills. The next tap throws the pebble towards the point
-- tapped; its flight leaves a trail, and what it hits breaks into splinters, chips and shards.
-- Every tap is counted in settings.taps, which the engine saves on exit.

-- The file runs with the game's own table as its environment: the interpreter's globals (the
-- standard library, the resource registry res and the particle effects particles) are reached
-- through _G.
local math, string, table, type, ipairs, pairs = _G.math, _G.string, _G.table, _G.type, _G.ipairs, _G.pairs
local res, particles = _G.res, _G.particles

local TEXTS = "TEXTS_BASIC"
local TITLE_FONT = "title"
local PROMPT_FONT = "small"
local SPRITE_SHEET = "sprites"

-- Tracks 1 to 3 have clip limits set by the engine; effects and music keep apart.
local EFFECT_TRACK = 1
local MUSIC_TRACK = 2

-- The tower on the title screen, bottom to top.
local TITLE_TOWER = { "block_wood", "block_stone", "block_ice" }
local MAX_TAP_PIPS = 10

-- The level the title screen opens, and the seed of the random numbers from its start on (the
-- particles draw from the same generator): a level plays the same way every time.
local LEVEL_FILE = "levels/meadow1"
local LEVEL_SEED = 1723

-- The view of the level: the level units (20 a physics unit) from x = 0 that fill the screen's
-- width, and how far down the screen the ground line lies.
local LEVEL_VIEW_WIDTH = 600
local GROUND_LINE_SCREEN_SHARE = 0.82

-- The throw: the pebble's speed in physics units a second, aimed at the point tapped.
local THROW_SPEED = 21
-- The flight is traced for this long: a trail mark every TRAIL_MARK_FRAMES frames and a puff of
-- smoke every SMOKE_FRAMES frames.
local FLIGHT_SECONDS = 2.5
local TRAIL_MARK_FRAMES = 3
local SMOKE_FRAMES = 2

-- Hits weaker than this leave no particles; stronger ones throw one particle per step of it.
local HIT_PARTICLE_THRESHOLD = 4
local HIT_PARTICLE_STEP = 4
local MAX_HIT_PARTICLES = 8
local BREAK_PARTICLES = 10
local BREAK_DUST = 3
-- The square, in level units, over which a block's particles are born.
local BURST_SIZE = 16

-- Where the player is and how long this run has been playing.
local screen = "title"
local sessionSeconds = 0
-- The level being played: its view, its pebble, and the throw's flight once it has one.
local level = nil

local function joinPath(folder, file)
  return folder .. "/" .. file
end

local function setDefault(key, value)
  if type(settings[key]) ~= type(value) then
    settings[key] = value
  end
end

-- Called once the engine has run this file: settings may come from an old or empty save.
function updateValues()
  if type(settings) ~= "table" then
    settings = {}
  end
  setDefault("volume", 1)
  setDefault("audioEnabled", true)
  setDefault("taps", 0)
  setDefault("playtime", 0)
end

-- Called at start-up after blocks.lua: the sprites, fonts, texts and sounds of the title
-- screen. The audio output comes first, the engine limits its tracks right after.
function createStartUpAssets()
  res.createSpriteSheet(joinPath(imagePath, SPRITE_SHEET .. ".dat"))
  res.createBitmapFont(joinPath(fontPath, TITLE_FONT .. ".dat"))
  res.createBitmapFont(joinPath(fontPath, PROMPT_FONT .. ".dat"))
  res.createTextGroupSet(joinPath(localizationPath, TEXTS .. ".dat"))
  -- The engine picks the player's language next; English serves until then.
  res.loadLocale(TEXTS, "en_EN")

  res.createAudioOutput(2, 16, 22050)
  res.createAudio(joinPath(audioPath, "tap.wav"), "tap", false)
  res.createAudio(joinPath(audioPath, "chord.wav"), "chord", false)

  if setBGColor then
    setBGColor(40, 110, 200)
  end
end

local function playSound(key, track)
  if settings.audioEnabled then
    res.playAudio(key, 1, false, track)
  end
end

-- Positions of the title screen for the current screen size, in whole pixels.
local function titleLayout(width, height)
  local floor = math.floor
  local layout = {
    groundY = floor(height * 0.8),
    bannerWidth = floor(width * 0.8),
    bannerHeight = floor(height * 0.2),
    bannerY = floor(height * 0.08),
    promptY = floor(height * 0.55),
    towerX = floor(width * 0.72),
    pebbleRestX = floor(width * 0.25),
  }
  layout.bannerX = floor((width - layout.bannerWidth) / 2)
  layout.titleY = layout.bannerY + floor(layout.bannerHeight / 2)
  return layout
end

local function drawPanel(sprite, x, y, width, height)
  res.drawSprite(sprite, x, y, "TOP", "LEFT", width, height)
end

local function drawTower(layout)
  local y = layout.groundY
  for _, block in ipairs(TITLE_TOWER) do
    local _, blockHeight = res.getSpriteBounds(block)
    res.drawSprite(block, layout.towerX, y)
    y = y - blockHeight
  end
end

local function drawPebble(layout)
  local _, pebbleHeight = res.getSpriteBounds("pebble")
  res.drawSprite("pebble", layout.pebbleRestX, layout.groundY - pebbleHeight / 2)
end

-- One pip per tap ever made, up to a row of MAX_TAP_PIPS, in the top-left corner.
local function drawTapPips()
  local pipWidth = res.getSpriteBounds("pip")
  local spacing = pipWidth + 4
  for i = 1, math.min(settings.taps, MAX_TAP_PIPS) do
    res.drawSprite("pip", 4 + (i - 1) * spacing + pipWidth / 2, 4 + pipWidth / 2)
  end
end

local function drawTitleScreen(width, height)
  local layout = titleLayout(width, height)
  drawPanel("sky", 0, 0, width, height)
  drawPanel("grass", 0, layout.groundY, width, height - layout.groundY)
  drawPanel("banner", layout.bannerX, layout.bannerY, layout.bannerWidth, layout.bannerHeight)
  drawTower(layout)
  drawPebble(layout)
  drawTapPips()

  res.useFont(TITLE_FONT)
  res.drawString(TEXTS, "TITLE", width / 2, layout.titleY, "VCENTER", "HCENTER")
  res.useFont(PROMPT_FONT)
  res.drawString(TEXTS, "PROMPT_START", width / 2, layout.promptY, "VCENTER", "HCENTER")
end

-- The level ------------------------------------------------------------------------------

local function sortedKeys(map)
  local keys = {}
  for key in pairs(map) do
    keys[#keys + 1] = key
  end
  table.sort(keys)
  return keys
end

-- Makes one placed object of the level from its definition and material.
local function createLevelObject(name, placed, definitions)
  local shape = definitions[placed.definition]
  local material = shape.material and blockTable.materials[shape.material]
  local function property(key)
    return shape[key] or (material and material[key]) or 0
  end
  local sprite = shape.sprite or ""
  local bird = shape.bird or false
  if shape.shape == "box" then
    createBox(name, sprite, placed.x, placed.y, shape.width, shape.height, property("density"),
              property("friction"), property("restitution"), true, bird, 1)
  elseif shape.shape == "circle" then
    createCircle(name, sprite, placed.x, placed.y, shape.radius, property("density"), property("friction"),
                 property("restitution"), bird, 1)
  else
    clearVertices()
    for i = 1, #shape.vertices, 2 do
      addVertex(shape.vertices[i], shape.vertices[i + 1])
    end
    createPolygon(name, sprite, placed.x, placed.y, 0, 0, property("density"), property("friction"),
                  property("restitution"), true, bird, 1)
  end
  local object = objects.world[name]
  object.material = shape.material
  if material then
    object.strength = material.strength
    object.defence = material.defence
  end
  if bird then
    object.damageFactors = "pebble"
  end
  return bird
end

-- The view that shows the level from x = 0 across the screen's width, its ground line low on
-- the screen.
local function levelView(width, height)
  local scale = width / LEVEL_VIEW_WIDTH
  return { scale = scale, left = 0, top = -math.floor(height * GROUND_LINE_SCREEN_SHARE) / scale }
end

local function startLevel()
  objects.world = {}
  objects.joints = {}
  deadBlocks = {}
  scoreTable = { blocks = { score = 0 } }
  math.randomseed(LEVEL_SEED)
  loadLevel(LEVEL_FILE)
  local loaded = loadedObjects
  setPhysicsSimulationScale(loaded.physicsToWorld)
  level = { view = levelView(screenWidth, screenHeight) }
  for _, name in ipairs(sortedKeys(loaded.world)) do
    if createLevelObject(name, loaded.world[name], loaded.definitions) then
      level.pebble = name
    end
  end
  for _, name in ipairs(sortedKeys(loaded.joints)) do
    createJoint(loaded.joints[name])
  end
  setTheme(loaded.theme)
  for _, s in ipairs(loaded.themeSprites) do
    createThemeSprite(s.name, s.sprite, s.x, s.y, s.scaleX, s.scaleY, s.angle, s.layer)
  end
  setPhysicsEnabled(true)
  screen = "level"
end

-- Level units per physics unit, as the level file gives them.
local function physicsToWorld()
  return loadedObjects.physicsToWorld
end

-- A level point (level units) of a screen point.
local function levelPoint(x, y)
  local view = level.view
  return x / view.scale + view.left, y / view.scale + view.top
end

-- Throws the pebble from the launcher towards the point tapped.
local function throwPebble(tapX, tapY)
  local pebble = objects.world[level.pebble]
  local targetX, targetY = levelPoint(tapX, tapY)
  local dx, dy = targetX / physicsToWorld() - pebble.x, targetY / physicsToWorld() - pebble.y
  local length = math.sqrt(dx * dx + dy * dy)
  if length == 0 then
    return
  end
  for name, joint in pairs(objects.joints) do
    if joint.end2 == level.pebble or joint.end1 == level.pebble then
      destroyJoint(name)
    end
  end
  setVelocity(level.pebble, THROW_SPEED * dx / length, THROW_SPEED * dy / length)
  startNewTrajectory()
  addPuffToTrajectory(1, pebble.x * physicsToWorld(), pebble.y * physicsToWorld())
  level.flight = { seconds = 0, frames = 0 }
  playSound("tap", EFFECT_TRACK)
end

-- Marks the pebble's path while it flies: trail marks and puffs of smoke.
local function traceFlight(dt)
  local flight = level.flight
  local pebble = objects.world[level.pebble]
  if not flight or not pebble or flight.seconds > FLIGHT_SECONDS then
    return
  end
  flight.seconds = flight.seconds + dt
  flight.frames = flight.frames + 1
  local x, y = pebble.x * physicsToWorld(), pebble.y * physicsToWorld()
  if flight.frames % TRAIL_MARK_FRAMES == 0 then
    addToTrajectory(1, x, y)
  end
  if flight.frames % SMOKE_FRAMES == 0 then
    particles.addParticles("trail_smoke", 1, x, y, 0, 0, 0, false)
  end
end

local function drawLevel()
  local view = level.view
  setWorldScale(view.scale)
  setTopLeft(view.left, view.top)
  drawBackgroundNative()
  drawGameNative()
  drawForegroundNative()
end

-- Particles of a block's material (blocks.lua) at the block.
local function burst(name, count)
  local object = objects.world[name]
  local material = object and object.material and blockTable.materials[object.material]
  if not (material and material.particles) or count <= 0 then
    return
  end
  local x, y = object.x * physicsToWorld(), object.y * physicsToWorld()
  particles.addParticles(material.particles, count, x, y, BURST_SIZE, BURST_SIZE, 0, false)
  return x, y
end

local function hitParticles(strength)
  if strength < HIT_PARTICLE_THRESHOLD then
    return 0
  end
  return math.min(MAX_HIT_PARTICLES, math.floor(strength / HIT_PARTICLE_STEP))
end

-- The game's screens ---------------------------------------------------------------------

local function onTap()
  settings.taps = settings.taps + 1
  if screen == "title" then
    playSound("chord", MUSIC_TRACK)
    startLevel()
  elseif level and not level.flight then
    throwPebble(cursor.x, cursor.y)
  end
end

-- Called every frame with the frame time in seconds (twice).
function update(dt)
  sessionSeconds = sessionSeconds + dt
  if keyPressed.LBUTTON then
    onTap()
  end
  if screen == "title" then
    drawTitleScreen(screenWidth, screenHeight)
  else
    traceFlight(dt)
    drawLevel()
  end
end

-- Moves the time played since the last call into the saved settings.
function calculatePlaytime()
  settings.playtime = settings.playtime + sessionSeconds
  sessionSeconds = 0
end

-- The game goes to the background: book the time played and keep the settings safe.
function gamePaused()
  calculatePlaytime()
  if saveLuaFile then
    saveLuaFile("settings.lua", "settings", true)
  end
  if print then
    print(string.format("paused: %d taps, %d s played\n", settings.taps, math.floor(settings.playtime)))
  end
end

function gameResumed()
end

-- After every physics step: the blocks broken in it burst and go.
function removeBlocks()
  for name in pairs(deadBlocks) do
    local x, y = burst(name, BREAK_PARTICLES)
    if x then
      particles.addParticles("dust_puff", BREAK_DUST, x, y, BURST_SIZE, BURST_SIZE, 0, false)
    end
    removeObject(name)
    deadBlocks[name] = nil
  end
end

-- The pebble hit a block (or another pebble) with this damage.
function birdCollision(projectile, block, damage, dealt)
  burst(block, hitParticles(damage))
end

-- Two blocks met: each throws particles of its material when the hit is hard enough.
function blockCollision(first, second, impact, notAbsorbed)
  local count = hitParticles(impact)
  burst(first, count)
  burst(second, count)
end

-- The game service: the title screen shows no leaderboards yet, so the service's news is only
-- noted for the menus to come.
gameCenterState = "unknown"

function enableGameCenter()
  gameCenterState = "enabled"
end

function disableGameCenter()
  gameCenterState = "disabled"
end

function hideLoadingInitGameCenter()
end

function hideLoadingLeaderboards()
end

function hideLoadingAchievements()
end

function setIndicatorPositions()
end

function postTotalHighScores()
end

function showAchievementPopUp()
end
