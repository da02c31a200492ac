-- Topple Town: the game logic. The engine runs this file with the game's global table, then
-- calls the functions below by name. For now the game is its title screen: a sky over a
-- meadow, the title on a yellow banner, a small tower of blocks, a pebble and a prompt.
-- Every tap toggles between two states (the prompt changes, the pebble jumps onto the tower,
-- a sound plays) and is counted in settings.taps, which the engine saves on exit.

-- The file runs with the game's own table as its environment: the interpreter's globals (the
-- standard library and the resource registry res) are reached through _G.
local math, string, type, ipairs = _G.math, _G.string, _G.type, _G.ipairs
local res = _G.res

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

-- Where the player is on the title screen and how long this run has been playing.
local titleReady = false
local sessionSeconds = 0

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
  return y
end

local function drawPebble(layout, towerTop)
  local _, pebbleHeight = res.getSpriteBounds("pebble")
  local radius = pebbleHeight / 2
  if titleReady then
    res.drawSprite("pebble", layout.towerX, towerTop - radius)
  else
    res.drawSprite("pebble", layout.pebbleRestX, layout.groundY - radius)
  end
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
  drawPebble(layout, drawTower(layout))
  drawTapPips()

  res.useFont(TITLE_FONT)
  res.drawString(TEXTS, "TITLE", width / 2, layout.titleY, "VCENTER", "HCENTER")
  res.useFont(PROMPT_FONT)
  local prompt = titleReady and "PROMPT_READY" or "PROMPT_START"
  res.drawString(TEXTS, prompt, width / 2, layout.promptY, "VCENTER", "HCENTER")
end

local function onTitleTap()
  titleReady = not titleReady
  settings.taps = settings.taps + 1
  if titleReady then
    playSound("tap", EFFECT_TRACK)
  else
    playSound("chord", MUSIC_TRACK)
  end
end

-- Called every frame with the frame time in seconds (twice).
function update(dt)
  sessionSeconds = sessionSeconds + dt
  if keyPressed.LBUTTON then
    onTitleTap()
  end
  drawTitleScreen(screenWidth, screenHeight)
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

-- The title screen has no physics objects: nothing breaks, nothing collides yet.
function removeBlocks()
end

function birdCollision(projectile, block, damage, dealt)
end

function blockCollision(first, second, impact, flag)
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
