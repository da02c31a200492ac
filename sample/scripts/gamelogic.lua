-- Topple Town: the game logic. The engine runs this file with the game's global table, then
-- calls the functions below by name. The game opens on its title screen: a sky over a meadow,
-- the title on a yellow banner, a small tower of blocks, a pebble and a prompt. A tap there
-- opens the level select: three levels on the meadow, each with its best score and stars, and
-- buttons for sound, language and the way back; while the player is signed in to the game
-- service, two buttons on the title open its leaderboards and achievements. A level is a launcher
-- with three pebbles and
-- towers of wood, stone and ice guarding gems: drag back from anywhere and let go to throw, tap
-- while the pebble flies to speed it up once. Breaking every gem wins the level; running out of
-- pebbles loses it. Scores, stars and the best score per level are saved enciphered in
-- highscores.lua, the player's choices in settings.lua. A player who allows the game's
-- notifications is reminded of it some hours after leaving.

-- The file runs with the game's own table as its environment: the interpreter's globals (the
-- standard library, the resource registry res, the particle effects particles and the web views'
-- WebView) are reached through _G.
local math, string, table, type, ipairs, pairs = _G.math, _G.string, _G.table, _G.type, _G.ipairs, _G.pairs
local next, tostring, io = _G.next, _G.tostring, _G.io
local res, particles, WebView = _G.res, _G.particles, _G.WebView

local TEXTS = "TEXTS_BASIC"
-- drawString shows the id itself for a text set that is not loaded: numbers are drawn so.
local LITERAL = "LITERAL"
local TITLE_FONT = "title"
local PROMPT_FONT = "small"
local SPRITE_SHEET = "sprites"
local LOCALES = { "en_EN", "fi_FI" }

-- Tracks 1 to 3 have clip limits set by the engine; effects and music keep apart.
local EFFECT_TRACK = 1
local MUSIC_TRACK = 2
local SOUNDS = { "tap", "chord", "whoosh", "crack", "win", "lose" }

-- The tower on the title screen, bottom to top.
local TITLE_TOWER = { "block_wood", "block_stone", "block_ice" }
-- The intro movie the title's INTRO button plays (made by the build, under the data folder).
local INTRO_MOVIE = "movies/intro.mp4"
local MAX_TAP_PIPS = 10

-- The seed of the random numbers from a level's start on (the particles draw from the same
-- generator): a level plays the same way every time.
local LEVEL_SEED = 1723

-- The view of a level: the level units (20 a physics unit) from x = 0 that fill the screen's
-- width, and how far down the screen the ground line lies.
local LEVEL_VIEW_WIDTH = 600
local GROUND_LINE_SCREEN_SHARE = 0.82
local GRAVITY = 20

-- The launcher: a drag of MAX_PULL pixels or more throws at MAX_SPEED physics units a second,
-- shorter drags proportionally slower; a drag under MIN_PULL is no throw.
local MAX_PULL = 80
local MIN_PULL = 10
local MAX_SPEED = 26
-- The aim shows where the pebble would be at these steps of its flight, in seconds.
local AIM_DOT_STEP = 0.08
local AIM_DOTS = 12
-- The pebble's trick, a tap while it flies: its speed grows by this factor, once.
local BOOST_FACTOR = 1.6

-- The flight is traced for this long: a trail mark every TRAIL_MARK_FRAMES frames and a puff of
-- smoke every SMOKE_FRAMES frames.
local TRACE_SECONDS = 2.5
local TRAIL_MARK_FRAMES = 3
local SMOKE_FRAMES = 2
-- A flight ends when the pebble has been slower than REST_SPEED for REST_SECONDS, has left the
-- level, has rolled on for LANDED_SECONDS since it first hit something or has flown for
-- MAX_FLIGHT_SECONDS; then the level settles until nothing moves for SETTLE_QUIET_SECONDS, or for
-- at most MAX_SETTLE_SECONDS.
local REST_SPEED = 0.6
local REST_SECONDS = 0.5
local LANDED_SECONDS = 1.5
local MAX_FLIGHT_SECONDS = 6
local SETTLE_QUIET_SECONDS = 0.5
local MAX_SETTLE_SECONDS = 3
-- Whatever leaves these x (physics units) or falls below the ground freezes: it is out of play.
local LEVEL_LEFT = -2
local LEVEL_RIGHT = 34

-- Score: every point of damage the pebble deals, every gem and every pebble left at the end.
local DAMAGE_POINTS = 10
local GEM_POINTS = 3000
local PEBBLE_POINTS = 5000

-- Hits weaker than this leave no particles; stronger ones throw one particle per step of it.
local HIT_PARTICLE_THRESHOLD = 1
local HIT_PARTICLE_STEP = 1
local MAX_HIT_PARTICLES = 8
local BREAK_PARTICLES = 10
local BREAK_DUST = 3
-- The square, in level units, over which a block's particles are born.
local BURST_SIZE = 16

-- Where the player is and how long this run has been playing.
local screen = "title"
local sessionSeconds = 0
-- The level being played (see startLevel), nil outside a level.
local level = nil
-- The locale the texts were last switched to, so that a changed setting is applied once.
local shownLocale = nil
-- What the level select tells the player in place of its heading (a level that did not load),
-- and for how many seconds more.
local selectNotice = nil
local NOTICE_SECONDS = 4

local function joinPath(folder, file)
  return folder .. "/" .. file
end

-- A line of the game's log on standard output: what a player did and scored.
local function log(format, ...)
  io.write(string.format(format, ...) .. "\n")
  io.flush()
end

local function setDefault(key, value)
  if type(settings[key]) ~= type(value) then
    settings[key] = value
  end
end

-- Called once the engine has run this file: settings and highscores may come from an old or
-- empty save.
function updateValues()
  if type(settings) ~= "table" then
    settings = {}
  end
  setDefault("volume", 1)
  setDefault("audioEnabled", true)
  setDefault("taps", 0)
  setDefault("playtime", 0)
  -- "" keeps the language the engine chose from the device.
  setDefault("language", "")
  if type(highscores) ~= "table" then
    highscores = {}
  end
end

-- Called at start-up after blocks.lua: the sprites, fonts, texts and sounds. The audio output
-- comes first, the engine limits its tracks right after.
function createStartUpAssets()
  res.createSpriteSheet(joinPath(imagePath, SPRITE_SHEET .. ".dat"))
  res.createBitmapFont(joinPath(fontPath, TITLE_FONT .. ".dat"))
  res.createBitmapFont(joinPath(fontPath, PROMPT_FONT .. ".dat"))
  res.createTextGroupSet(joinPath(localizationPath, TEXTS .. ".dat"))
  -- The engine picks the player's language next; English serves until then.
  res.loadLocale(TEXTS, "en_EN")

  res.createAudioOutput(2, 16, 22050)
  for _, sound in ipairs(SOUNDS) do
    res.createAudio(joinPath(audioPath, sound .. ".wav"), sound, false)
  end

  if setBGColor then
    setBGColor(40, 110, 200)
  end
end

local function playSound(key, track)
  if settings.audioEnabled then
    res.playAudio(key, 1, false, track or EFFECT_TRACK)
  end
end

local function isLocale(code)
  for _, known in ipairs(LOCALES) do
    if code == known then
      return true
    end
  end
  return false
end

-- The player's language choice wins over the engine's once it is made; a saved code the texts
-- lack is left alone.
local function applyLanguage()
  if isLocale(settings.language) and settings.language ~= shownLocale then
    res.loadLocale(TEXTS, settings.language)
    res.useLocale(settings.language)
    shownLocale = settings.language
  end
end

local function nextLanguage()
  local current = settings.language ~= "" and settings.language or res.getLocale()
  for i, code in ipairs(LOCALES) do
    if code == current then
      return LOCALES[i % #LOCALES + 1]
    end
  end
  return LOCALES[1]
end

-- Drawing helpers -----------------------------------------------------------------------

-- Menus and the level's overlay are drawn in screen pixels, whatever the level left behind.
local function resetRenderState()
  setRenderState(0, 0, 1, 1, 0, 0, 0)
end

local function drawPanel(sprite, x, y, width, height)
  res.drawSprite(sprite, x, y, "TOP", "LEFT", width, height)
end

-- The texts are drawn at scale 1 (the default) or, on a larger screen, scale times as large,
-- centred on (x, y) all the same. A scaled text starts on a whole point of its own scale, so that
-- its letters' edges fall between pixels.
local function drawText(font, id, x, y, scale)
  res.useFont(font)
  if scale and scale ~= 1 then
    setRenderState(0, 0, scale, scale, 0, 0, 0)
    res.drawString(TEXTS, id, math.floor(x / scale + 0.5), math.floor(y / scale + 0.5), "VCENTER", "HCENTER")
    resetRenderState()
  else
    res.drawString(TEXTS, id, x, y, "VCENTER", "HCENTER")
  end
end

local function drawNumber(font, number, x, y)
  res.useFont(font)
  res.drawString(LITERAL, string.format("%d", math.floor(number)), x, y, "VCENTER", "HCENTER")
end

local function drawStars(count, x, y)
  local size = res.getSpriteBounds("star_full")
  for i = 1, 3 do
    res.drawSprite(i <= count and "star_full" or "star_empty", x + (i - 2) * (size + 4), y)
  end
end

-- A button: a rectangle, its look and what a tap on it does.
local function button(x, y, width, height, label, action, sprite)
  return { x = x, y = y, width = width, height = height, label = label, action = action, sprite = sprite }
end

-- A ring of dots around (x, y) in which one dot, the lit one, goes round: a wait of that many
-- seconds so far.
local SPINNER_DOTS = 8
local SPINNER_STEP_SECONDS = 1 / 12

local function drawSpinner(x, y, radius, seconds)
  local lit = math.floor(seconds / SPINNER_STEP_SECONDS) % SPINNER_DOTS
  for i = 0, SPINNER_DOTS - 1 do
    local angle = 2 * math.pi * i / SPINNER_DOTS
    res.drawSprite(i == lit and "TRAIL_WHITE_1" or "TRAIL_WHITE_3", math.floor(x + radius * math.sin(angle) + 0.5),
                   math.floor(y - radius * math.cos(angle) + 0.5))
  end
end

-- A button shows its label, or its icon; a button that waits (waitedSeconds) shows the spinner
-- in place of its label or icon.
local function drawButtons(buttons, textScale)
  for _, b in ipairs(buttons) do
    drawPanel(b.sprite or "button", b.x, b.y, b.width, b.height)
    local x, y = b.x + math.floor(b.width / 2), b.y + math.floor(b.height / 2)
    if b.waitedSeconds then
      drawSpinner(x, y, math.floor(math.min(b.width, b.height) * 0.3), b.waitedSeconds)
    elseif b.label then
      drawText(PROMPT_FONT, b.label, x, y, textScale)
    elseif b.icon then
      res.drawSprite(b.icon, x, y)
    end
  end
end

local function buttonAt(buttons, x, y)
  for _, b in ipairs(buttons) do
    if x >= b.x and x < b.x + b.width and y >= b.y and y < b.y + b.height then
      return b
    end
  end
end

-- A tap on one of the buttons runs its action; true when one was hit.
local function pressButton(buttons)
  local hit = buttonAt(buttons, cursor.x, cursor.y)
  if hit then
    playSound("tap")
    hit.action()
    return true
  end
  return false
end

-- Stars a score earns on a level: one for each limit of starTable it reaches (none when the
-- table did not load).
local function starsFor(levelName, score)
  local limits = type(starTable) == "table" and starTable[levelName] or {}
  local stars = 0
  for _, limit in ipairs(limits) do
    if score >= limit then
      stars = stars + 1
    end
  end
  return stars
end

local function best(levelName)
  local record = highscores[levelName]
  if type(record) == "table" and type(record.score) == "number" and type(record.stars) == "number" then
    return record
  end
end

-- The game service -----------------------------------------------------------------------
-- The boards and achievements come from start-up tables that may have failed to load. The
-- engine sends the service one score per board between two sign-ins, and an achievement once.

local function board(name)
  return type(leaderboards) == "table" and type(leaderboards[name]) == "table" and leaderboards[name].id
end

local function achievement(name)
  return type(achievements) == "table" and type(achievements[name]) == "table" and achievements[name]
end

local function unlock(name)
  local earned = achievement(name)
  if earned then
    unlockAchievement(earned.id, earned.goal)
  end
end

-- The sum of the best scores of every level, on the total board once there is one.
local function postTotal()
  local total = 0
  for _, name in ipairs(levelOrder) do
    local record = best(name)
    total = total + (record and record.score or 0)
  end
  if total > 0 and board("total") then
    postHighscore(board("total"), total, false)
  end
end

local function allStarsEarned()
  for _, name in ipairs(levelOrder) do
    local record = best(name)
    if not record or record.stars < 3 then
      return false
    end
  end
  return true
end

-- The service's leaderboards or achievements screen (the engine stops the game under it until it
-- closes), asked for once at a time: until the service answers, the button waits. The engine ends
-- the wait (hideLoadingLeaderboards, hideLoadingAchievements) before the screen shows, or an alert
-- that says why it cannot.
local serviceWait = nil

local function openServiceScreen(which)
  if serviceWait then
    return
  end
  serviceWait = { screen = which, seconds = 0 }
  if which == "leaderboards" then
    showLeaderboards()
  else
    showAchievements()
  end
end

local function endServiceWait(which)
  if serviceWait and (which == nil or serviceWait.screen == which) then
    serviceWait = nil
  end
end

local function postWin(name, final)
  if board(name) then
    postHighscore(board(name), final, false)
  end
  postTotal()
  unlock("firstTower")
  if allStarsEarned() then
    unlock("allStars")
  end
end

-- The title screen -----------------------------------------------------------------------

-- The fonts are made for a phone's screen of 480 x 320 points. The menus grow with the screen, so
-- on one that holds the phone's whole twice or more (a tablet's) their texts grow as many times.
local FONT_SCREEN_WIDTH, FONT_SCREEN_HEIGHT = 480, 320

local function menuTextScale(width, height)
  return math.max(1, math.floor(math.min(width / FONT_SCREEN_WIDTH, height / FONT_SCREEN_HEIGHT)))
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

-- The sky and the meadow under the title and the level select.
local function drawMeadow(width, height, layout)
  drawPanel("sky", 0, 0, width, height)
  drawPanel("grass", 0, layout.groundY, width, height - layout.groundY)
end

-- "How to play": a page of the bundle over the title screen, shown once it loaded. Its button
-- closes it through howToPlay, the one table the page may call. While it loads its button waits,
-- and while it is open the title takes no tap, so that the page comes over the screen it was
-- opened on; Back closes it, also before it shows, and a page closed so never shows.
local HOW_TO_PLAY_PAGE = "pages/howto.html"
local howToPlayView = nil
-- The seconds the page has been loading; nil when it is not.
local howToPlayWait = nil
-- A global of the interpreter: page calls are looked up from there.
local howToPlay = {}
_G.howToPlay = howToPlay

function howToPlay.close()
  if howToPlayView then
    howToPlayView:delete()
    howToPlayView = nil
  end
  howToPlayWait = nil
end

local function openHowToPlay()
  if howToPlayView then
    return
  end
  -- 400 points wide (the fourth number) and 280 high, over the middle of the title screen.
  howToPlayView = WebView.new(40, 20, 280, 400)
  howToPlayView:allowCallsFromJavaScript("howToPlay")
  howToPlayView:setOnPageLoadedCallback(function(view, ok, title)
    if ok then
      howToPlayWait = nil
      view:show()
    else
      log("how to play: the page did not load")
      howToPlay.close()
    end
  end)
  howToPlayWait = 0
  howToPlayView:loadPage(HOW_TO_PLAY_PAGE)
end

-- The way to the social-network client's screens, at the right between the banner and the
-- prompt (the game stops under them until they close: lumenUiDeactivated); further down, beside
-- the prompt, the intro movie (the game stops while it plays); "How to play" at the left.
-- While the player is signed in to the game service, the service's leaderboards and achievements
-- side by side under "How to play".
local function titleButtons(width, height)
  local floor = math.floor
  local x, buttonY, buttonWidth, buttonHeight = floor(width * 0.78), floor(height * 0.32), floor(width * 0.19), floor(height * 0.1)
  local leftX, leftWidth = floor(width * 0.03), floor(width * 0.27)
  local howTo = button(leftX, buttonY, leftWidth, buttonHeight, "HOW_TO_PLAY", openHowToPlay)
  howTo.waitedSeconds = howToPlayWait
  local buttons = { button(x, buttonY, buttonWidth, buttonHeight, "FRIENDS", function() activateLumenUI() end),
                    button(x, floor(height * 0.58), buttonWidth, buttonHeight, "INTRO", function() playVideo(INTRO_MOVIE) end),
                    howTo }
  if gameCenterEnabled == true then
    local gap = 6
    local serviceWidth = floor((leftWidth - gap) / 2)
    for i, screen in ipairs({ "leaderboards", "achievements" }) do
      local b = button(leftX + (i - 1) * (serviceWidth + gap), floor(height * 0.58), serviceWidth, buttonHeight, nil,
                       function() openServiceScreen(screen) end)
      b.icon = "icon_" .. screen
      b.waitedSeconds = serviceWait and serviceWait.screen == screen and serviceWait.seconds or nil
      buttons[#buttons + 1] = b
    end
  end
  return buttons
end

local function drawTitleScreen(width, height)
  local layout = titleLayout(width, height)
  drawMeadow(width, height, layout)
  drawPanel("banner", layout.bannerX, layout.bannerY, layout.bannerWidth, layout.bannerHeight)
  drawTower(layout)
  drawPebble(layout)
  drawTapPips()
  local textScale = menuTextScale(width, height)
  drawText(TITLE_FONT, "TITLE", width / 2, layout.titleY, textScale)
  drawText(PROMPT_FONT, "PROMPT_START", width / 2, layout.promptY, textScale)
  drawButtons(titleButtons(width, height), textScale)
end

-- The level select ----------------------------------------------------------------------

local startLevel
local openLevelSelect

-- One card per level of levelOrder in a row, and the settings' buttons below them.
local function levelSelectButtons(width, height)
  local floor = math.floor
  local buttons = {}
  local cardWidth, cardHeight, cardY = floor(width * 0.26), floor(height * 0.42), floor(height * 0.25)
  local gap = floor((width - #levelOrder * cardWidth) / (#levelOrder + 1))
  for i, name in ipairs(levelOrder) do
    local card = button(gap + (i - 1) * (cardWidth + gap), cardY, cardWidth, cardHeight, nil,
                        function() startLevel(name) end)
    card.level = name
    buttons[#buttons + 1] = card
  end
  local rowY, rowHeight, rowWidth = floor(height * 0.76), floor(height * 0.13), floor(width * 0.31)
  local rowGap = floor((width - 3 * rowWidth) / 4)
  local function rowButton(i, label, action, sprite)
    buttons[#buttons + 1] = button(rowGap + (i - 1) * (rowWidth + rowGap), rowY, rowWidth, rowHeight, label, action,
                                   sprite)
  end
  rowButton(1, settings.audioEnabled and "SOUND_ON" or "SOUND_OFF", function()
    settings.audioEnabled = not settings.audioEnabled
    if not settings.audioEnabled then
      res.stopAllAudio()
    end
    saveLuaFile("settings.lua", "settings", true)
  end, not settings.audioEnabled and "button_off" or nil)
  rowButton(2, "LANGUAGE", function()
    settings.language = nextLanguage()
    applyLanguage()
    saveLuaFile("settings.lua", "settings", true)
  end)
  rowButton(3, "BACK", function() screen = "title" end)
  return buttons
end

local function drawLevelCard(card)
  local centreX = card.x + card.width / 2
  drawText(PROMPT_FONT, levels[card.level].title, centreX, card.y + 16)
  local record = best(card.level)
  drawStars(record and record.stars or 0, centreX, card.y + card.height * 0.48)
  if record then
    drawText(PROMPT_FONT, "BEST", centreX, card.y + card.height - 40)
    drawNumber(PROMPT_FONT, record.score, centreX, card.y + card.height - 18)
  end
end

local function drawLevelSelect(width, height, buttons, dt)
  drawMeadow(width, height, titleLayout(width, height))
  local textScale = menuTextScale(width, height)
  if selectNotice then
    local floor = math.floor
    drawPanel("panel", floor(width * 0.1), floor(height * 0.04), floor(width * 0.8), floor(height * 0.16))
    drawText(PROMPT_FONT, selectNotice.text, width / 2, floor(height * 0.12), textScale)
    selectNotice.seconds = selectNotice.seconds - dt
    if selectNotice.seconds <= 0 then
      selectNotice = nil
    end
  else
    drawText(TITLE_FONT, "SELECT_LEVEL", width / 2, math.floor(height * 0.12), textScale)
  end
  drawButtons(buttons, textScale)
  for _, b in ipairs(buttons) do
    if b.level then
      drawLevelCard(b)
    end
  end
end

function openLevelSelect()
  screen = "select"
  level = nil
  setPhysicsEnabled(false)
  for _, name in ipairs(levelOrder) do
    local record = best(name)
    if record then
      log("best %s: %d, %d stars", name, record.score, record.stars)
    end
  end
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

-- Makes one placed object of the level from its definition and material. A definition the
-- level lacks is reported and the object left out: the rest of the level still plays.
local function createLevelObject(name, placed, definitions)
  local shape = definitions[placed.definition]
  if not shape then
    log("level %s: %s has no definition %s", level.name, name, tostring(placed.definition))
    return
  end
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
    level.pebble = name
    level.pebbleDefinition = shape
    level.pebbleStart = { x = placed.x, y = placed.y }
  end
  if shape.target then
    level.targets[name] = true
  end
end

-- The view that shows the level from x = 0 across the screen's width, its ground line low on
-- the screen.
local function levelView(width, height)
  local scale = width / LEVEL_VIEW_WIDTH
  return { scale = scale, left = 0, top = -math.floor(height * GROUND_LINE_SCREEN_SHARE) / scale }
end

-- Level units per physics unit, as the level file gives them.
local function physicsToWorld()
  return loadedObjects.physicsToWorld
end

-- The screen point of a physics point.
local function screenPoint(x, y)
  local view = level.view
  return view.scale * (x * physicsToWorld() - view.left), view.scale * (y * physicsToWorld() - view.top)
end

local function countOf(set)
  local count = 0
  for _ in pairs(set) do
    count = count + 1
  end
  return count
end

function startLevel(name)
  objects.world = {}
  objects.joints = {}
  deadBlocks = {}
  scoreTable = { blocks = { score = 0 } }
  math.randomseed(LEVEL_SEED)
  level = { name = name, targets = {}, bonus = 0, phase = "aim", view = levelView(screenWidth, screenHeight) }
  -- A level that does not load leaves loadedObjects alone: the last level's table must not pass.
  loadedObjects = nil
  loadLevel(levels[name].file)
  local loaded = loadedObjects
  if type(loaded) ~= "table" or type(loaded.world) ~= "table" then
    log("level %s could not be loaded", name)
    openLevelSelect()
    selectNotice = { text = "LEVEL_NOT_LOADED", seconds = NOTICE_SECONDS }
    return
  end
  selectNotice = nil
  setPhysicsSimulationScale(loaded.physicsToWorld)
  setLevelLimits(LEVEL_LEFT, 0, LEVEL_RIGHT, 0)
  for _, objectName in ipairs(sortedKeys(loaded.world)) do
    createLevelObject(objectName, loaded.world[objectName], loaded.definitions)
  end
  for _, jointName in ipairs(sortedKeys(loaded.joints)) do
    local joint = loaded.joints[jointName]
    if objects.world[joint.end1] and objects.world[joint.end2] then
      createJoint(joint)
    end
  end
  level.restJoint = loaded.joints.pebble_rest
  level.pebblesLeft = (loaded.counts and loaded.counts.pebble or 1) - 1
  level.gems = countOf(level.targets)
  setTheme(loaded.theme)
  for _, s in ipairs(loaded.themeSprites) do
    createThemeSprite(s.name, s.sprite, s.x, s.y, s.scaleX, s.scaleY, s.angle, s.layer)
  end
  setPhysicsEnabled(true)
  screen = "level"
  playSound("chord", MUSIC_TRACK)
  logFlurryEventWithParam("level_started", "level", name)
  log("level %s: %d gems, %d pebbles", name, level.gems, level.pebblesLeft + 1)
end

local function score()
  return scoreTable.blocks.score + level.bonus
end

-- The next pebble takes its place on the launcher's arm.
local function loadPebble()
  level.pebblesLeft = level.pebblesLeft - 1
  level.pebbleNumber = (level.pebbleNumber or 1) + 1
  local name = "pebble" .. level.pebbleNumber
  local shape, start = level.pebbleDefinition, level.pebbleStart
  createCircle(name, shape.sprite, start.x, start.y, shape.radius, shape.density, shape.friction, shape.restitution,
               true, 1)
  objects.world[name].damageFactors = "pebble"
  level.pebble = name
  if level.restJoint then
    local joint = {}
    for key, value in pairs(level.restJoint) do
      joint[key] = value
    end
    joint.end2 = name
    createJoint(joint)
  end
  level.phase = "aim"
end

-- Throws the pebble with the given velocity (physics units a second).
local function throwPebble(vx, vy)
  local pebble = objects.world[level.pebble]
  for name, joint in pairs(objects.joints) do
    if joint.end2 == level.pebble or joint.end1 == level.pebble then
      destroyJoint(name)
    end
  end
  setVelocity(level.pebble, vx, vy)
  startNewTrajectory()
  addPuffToTrajectory(1, pebble.x * physicsToWorld(), pebble.y * physicsToWorld())
  level.flight = { seconds = 0, frames = 0, restSeconds = 0, landedSeconds = 0 }
  level.phase = "flight"
  playSound("whoosh")
  log("level %s: pebble thrown at %.1f, %.1f", level.name, vx, vy)
end

-- The velocity a drag gives: away from where the finger went, up to MAX_SPEED.
local function dragVelocity(drag)
  local dx, dy = drag.startX - cursor.x, drag.startY - cursor.y
  local length = math.sqrt(dx * dx + dy * dy)
  if length < MIN_PULL then
    return nil
  end
  local speed = MAX_SPEED * math.min(length, MAX_PULL) / MAX_PULL
  return speed * dx / length, speed * dy / length
end

-- The engine publishes a bird's velocity while its body is awake.
local function birdVelocity(bird)
  return bird.xVel or 0, bird.yVel or 0
end

-- The pebble's trick: faster along its way, marked on its trail.
local function boost()
  local pebble = objects.world[level.pebble]
  if level.flight.boosted or not pebble or level.flight.landed then
    return
  end
  level.flight.boosted = true
  local vx, vy = birdVelocity(pebble)
  setVelocity(level.pebble, vx * BOOST_FACTOR, vy * BOOST_FACTOR)
  addPuffToTrajectory(1, pebble.x * physicsToWorld(), pebble.y * physicsToWorld())
  particles.addParticles("dust_puff", 2, pebble.x * physicsToWorld(), pebble.y * physicsToWorld(), 0, 0, 0, false)
  playSound("whoosh")
end

-- Marks the pebble's path while it flies: trail marks and puffs of smoke.
local function traceFlight(flight, pebble)
  flight.frames = flight.frames + 1
  if flight.seconds > TRACE_SECONDS then
    return
  end
  local x, y = pebble.x * physicsToWorld(), pebble.y * physicsToWorld()
  if flight.frames % TRAIL_MARK_FRAMES == 0 then
    addToTrajectory(1, x, y)
  end
  if flight.frames % SMOKE_FRAMES == 0 then
    particles.addParticles("trail_smoke", 1, x, y, 0, 0, 0, false)
  end
end

local function flightOver(flight, pebble, dt)
  if not pebble or pebble.frozen or flight.seconds > MAX_FLIGHT_SECONDS then
    return true
  end
  if flight.landed then
    flight.landedSeconds = flight.landedSeconds + dt
  end
  local vx, vy = birdVelocity(pebble)
  local speed = math.sqrt(vx * vx + vy * vy)
  flight.restSeconds = speed < REST_SPEED and flight.restSeconds + dt or 0
  return flight.restSeconds >= REST_SECONDS or flight.landedSeconds >= LANDED_SECONDS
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

local function finishLevel(won)
  level.phase = won and "won" or "lost"
  setPhysicsEnabled(false)
  local name = level.name
  if not won then
    playSound("lose", MUSIC_TRACK)
    logFlurryEventWithParam("level_lost", "level", name)
    log("lost %s: score %d", name, score())
    return
  end
  level.bonus = level.bonus + PEBBLE_POINTS * level.pebblesLeft
  local final = score()
  local stars = starsFor(name, final)
  level.stars = stars
  local record = best(name)
  level.newBest = not record or final > record.score
  if level.newBest then
    highscores[name] = { score = final, stars = math.max(stars, record and record.stars or 0) }
    saveLuaFile("highscores.lua", "highscores", true)
  end
  playSound("win", MUSIC_TRACK)
  postWin(name, final)
  logFlurryEventWithParam("level_won", "level", name)
  log("won %s: score %d, %d stars%s", name, final, stars, level.newBest and ", new best" or "")
end

-- After a flight: wait for the level to come to rest, then the next pebble or the end.
local function settle(dt)
  level.settleSeconds = level.settleSeconds + dt
  level.quietSeconds = hasMovingObjects and 0 or level.quietSeconds + dt
  if level.quietSeconds < SETTLE_QUIET_SECONDS and level.settleSeconds < MAX_SETTLE_SECONDS then
    return
  end
  if next(level.targets) == nil then
    finishLevel(true)
  elseif level.pebblesLeft > 0 then
    loadPebble()
  else
    finishLevel(false)
  end
end

-- Gems that fell out of the level count as broken.
local function checkFallenGems()
  for name in pairs(level.targets) do
    local gem = objects.world[name]
    if not gem or gem.frozen then
      level.targets[name] = nil
      level.bonus = level.bonus + GEM_POINTS
    end
  end
end

local function endFlight()
  local pebble = objects.world[level.pebble]
  if pebble then
    particles.addParticles("dust_puff", BREAK_DUST, pebble.x * physicsToWorld(), pebble.y * physicsToWorld(),
                           BURST_SIZE, BURST_SIZE, 0, false)
    removeObject(level.pebble)
    objects.world[level.pebble] = nil
  end
  level.flight = nil
  level.phase = "settle"
  level.settleSeconds, level.quietSeconds = 0, 0
end

local function playLevel(dt)
  checkFallenGems()
  if level.phase == "flight" then
    local flight, pebble = level.flight, objects.world[level.pebble]
    flight.seconds = flight.seconds + dt
    if pebble then
      traceFlight(flight, pebble)
    end
    if flightOver(flight, pebble, dt) then
      endFlight()
    end
  elseif level.phase == "settle" then
    settle(dt)
  end
end

-- Buttons of the level: the pause button while playing, a dialog's buttons otherwise.
local function dialogButtons(width, height, labels)
  local floor = math.floor
  local buttons = {}
  local buttonWidth, buttonHeight = floor(width * 0.4), floor(height * 0.1)
  local x, y = floor((width - buttonWidth) / 2), floor(height * 0.5)
  for i, entry in ipairs(labels) do
    buttons[i] = button(x, y + (i - 1) * (buttonHeight + 6), buttonWidth, buttonHeight, entry[1], entry[2])
  end
  return buttons
end

local function nextLevelName()
  for i, name in ipairs(levelOrder) do
    if name == level.name then
      return levelOrder[i + 1]
    end
  end
end

local function pause()
  level.paused = true
  setPhysicsEnabled(false)
  logFlurryEvent("paused")
end

local function resume()
  level.paused = false
  setPhysicsEnabled(true)
end

local function levelButtons(width, height)
  if level.paused then
    return dialogButtons(width, height, {
      { "RESUME", resume },
      { "RETRY", function() startLevel(level.name) end },
      { "LEVELS", openLevelSelect },
    })
  elseif level.phase == "won" or level.phase == "lost" then
    local entries = {}
    local following = level.phase == "won" and nextLevelName()
    if following then
      entries[#entries + 1] = { "NEXT", function() startLevel(following) end }
    end
    entries[#entries + 1] = { "RETRY", function() startLevel(level.name) end }
    entries[#entries + 1] = { "LEVELS", openLevelSelect }
    return dialogButtons(width, height, entries)
  end
  return { button(width - 44, 6, 38, 28, "PAUSE_BUTTON", pause) }
end

-- Touches in the level: buttons first, then the launcher or the pebble's trick.
local function handleLevelInput(width, height)
  local buttons = levelButtons(width, height)
  if keyPressed.LBUTTON and pressButton(buttons) then
    return
  end
  if level.paused then
    return
  end
  if level.phase == "aim" then
    if keyPressed.LBUTTON then
      level.drag = { startX = cursor.x, startY = cursor.y }
    elseif level.drag and not keyHold.LBUTTON then
      local vx, vy = dragVelocity(level.drag)
      level.drag = nil
      if vx then
        throwPebble(vx, vy)
      end
    end
  elseif level.phase == "flight" and keyPressed.LBUTTON then
    boost()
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

-- The rubber band from the arm to the finger, and dots along the throw it would make.
local function drawAim()
  local pebble = objects.world[level.pebble]
  local vx, vy = dragVelocity(level.drag)
  if not (pebble and vx) then
    return
  end
  local px, py = screenPoint(pebble.x, pebble.y)
  drawLine2D(px, py, cursor.x, cursor.y, 3, 90, 50, 30, 255)
  for i = 1, AIM_DOTS do
    local t = i * AIM_DOT_STEP
    local x, y = screenPoint(pebble.x + vx * t, pebble.y + vy * t + GRAVITY * t * t / 2)
    res.drawSprite("TRAIL_WHITE_3", x, y)
  end
end

local function drawHud(width)
  res.useFont(PROMPT_FONT)
  res.drawString(TEXTS, "SCORE", 8, 8, "TOP", "LEFT")
  res.drawString(LITERAL, string.format("%d", math.floor(score())), 8, 28, "TOP", "LEFT")
  local pebbleWidth = res.getSpriteBounds("pebble_small")
  for i = 1, level.pebblesLeft do
    res.drawSprite("pebble_small", width / 2 + (i - 1) * (pebbleWidth + 4), 16)
  end
end

local function drawDialog(width, height, heading, buttons)
  drawRect(0, 0, 0, 0.45, 0, 0, width, height, false)
  local floor = math.floor
  local panelX, panelY = floor(width * 0.2), floor(height * 0.08)
  drawPanel("panel", panelX, panelY, width - 2 * panelX, floor(height * 0.86))
  drawText(PROMPT_FONT, heading, width / 2, panelY + 20)
  if level.phase == "won" or level.phase == "lost" then
    drawNumber(PROMPT_FONT, score(), width / 2, panelY + 44)
  end
  if level.phase == "won" and not level.paused then
    drawStars(level.stars, width / 2, panelY + 76)
  end
  drawButtons(buttons)
end

local function drawLevelScreen(width, height, buttons)
  drawLevel()
  resetRenderState()
  if level.paused then
    drawDialog(width, height, "PAUSED", buttons)
  elseif level.phase == "won" or level.phase == "lost" then
    drawDialog(width, height, level.phase == "won" and "WON" or "LOST", buttons)
  else
    drawHud(width)
    drawButtons(buttons)
    if level.phase == "aim" then
      if level.drag then
        drawAim()
      else
        drawText(PROMPT_FONT, "AIM_HINT", width / 2, height - 14)
      end
    end
  end
end

local function hitParticles(strength)
  if strength < HIT_PARTICLE_THRESHOLD then
    return 0
  end
  return math.min(MAX_HIT_PARTICLES, math.floor(strength / HIT_PARTICLE_STEP))
end

-- The game's screens ---------------------------------------------------------------------

local function countTap()
  if keyPressed.LBUTTON then
    settings.taps = settings.taps + 1
    local busyFinger = achievement("busyFinger")
    if busyFinger and settings.taps == busyFinger.taps then
      unlock("busyFinger")
    end
  end
end

-- The Back key (Escape) closes "How to play", pauses a level in play, resumes a paused one and
-- backs out of the rest.
local function handleBackKey()
  if howToPlayView then
    howToPlay.close()
  elseif screen == "level" then
    if level.paused then
      resume()
    elseif level.phase == "won" or level.phase == "lost" then
      openLevelSelect()
    else
      pause()
    end
  elseif screen == "select" then
    screen = "title"
  end
end

-- A touch acts on the screen it lands on; the frame then shows the screen it leads to.
local function handleInput(width, height)
  if keyPressed.KEY_BACK then
    handleBackKey()
  elseif screen == "level" then
    handleLevelInput(width, height)
  elseif keyPressed.LBUTTON then
    if screen == "title" then
      if howToPlayView or pressButton(titleButtons(width, height)) then
        return
      end
      playSound("chord", MUSIC_TRACK)
      openLevelSelect()
    else
      pressButton(levelSelectButtons(width, height))
    end
  end
end

-- Called every frame with the frame time in seconds (twice).
function update(dt)
  sessionSeconds = sessionSeconds + dt
  if serviceWait then
    serviceWait.seconds = serviceWait.seconds + dt
  end
  if howToPlayWait then
    howToPlayWait = howToPlayWait + dt
  end
  countTap()
  applyLanguage()
  local width, height = screenWidth, screenHeight
  handleInput(width, height)
  if screen == "level" then
    if not level.paused then
      playLevel(dt)
    end
    drawLevelScreen(width, height, levelButtons(width, height))
    return
  end
  resetRenderState()
  if screen == "title" then
    drawTitleScreen(width, height)
  else
    drawLevelSelect(width, height, levelSelectButtons(width, height), dt)
  end
end

-- Moves the time played since the last call into the saved settings.
function calculatePlaytime()
  settings.playtime = settings.playtime + sessionSeconds
  sessionSeconds = 0
end

-- Notifications: a reminder some hours after the player leaves the game (to the background, or
-- ending it), cancelled when the game comes back. The engine schedules it only while the player
-- allows the game's notifications; the desktop shows it, with the game's badge. One that arrives
-- while the game runs (in the background) greets the player on the level select.
-- The game also stops under its own screens (the client's, the intro, the game service's), and the
-- scripts hear nothing more should the player end it from there: the reminder is set then too, and
-- the log says when coming back cancels it, so that the next "reminder in" line reads as the one
-- reminder it is.
local REMINDER = "towersStandAgain"
local REMINDER_SECONDS = 6 * 60 * 60
local reminderSet = false

local function scheduleReminder()
  if addNotificationAfter(REMINDER, REMINDER_SECONDS, res.getString(TEXTS, "REMINDER")) then
    reminderSet = true
    log("reminder in %d hours", REMINDER_SECONDS / 3600)
  end
end

-- Also removes one an earlier run left; the log speaks only of the one this run set.
local function cancelReminder()
  removeNotification(REMINDER)
  if reminderSet then
    reminderSet = false
    log("reminder cancelled")
  end
end

function reminderArrived(eventName)
  reminderSet = reminderSet and eventName ~= REMINDER
  log("reminder %s arrived", eventName)
  selectNotice = { text = "WELCOME_BACK", seconds = NOTICE_SECONDS }
end

setNotificationCallback("reminderArrived")

-- The game goes to the background: a level in play pauses, the time played is booked, the
-- settings kept safe and the reminder set.
function gamePaused()
  if level and not level.paused and (level.phase == "aim" or level.phase == "flight" or level.phase == "settle") then
    pause()
  end
  calculatePlaytime()
  saveLuaFile("settings.lua", "settings", true)
  -- %.0f: %d would wrap a count past the integers' range into a negative one.
  print(string.format("paused: %.0f taps, %.0f s played\n", settings.taps, math.floor(settings.playtime)))
  scheduleReminder()
end

function gameResumed()
  cancelReminder()
end

-- The client's screens closed; the game runs again where it was.
function lumenUiDeactivated()
  print("back from the client's screens\n")
end

-- After every physics step: the blocks broken in it burst and go; a gem scores.
function removeBlocks()
  for name in pairs(deadBlocks) do
    local x, y = burst(name, BREAK_PARTICLES)
    if x then
      particles.addParticles("dust_puff", BREAK_DUST, x, y, BURST_SIZE, BURST_SIZE, 0, false)
      playSound("crack")
    end
    removeObject(name)
    objects.world[name] = nil
    deadBlocks[name] = nil
    if level and level.targets[name] then
      level.targets[name] = nil
      level.bonus = level.bonus + GEM_POINTS
    end
  end
end

-- The pebble hit a block (or another pebble) with this damage, of which it dealt this much.
function birdCollision(projectile, block, damage, dealt)
  burst(block, hitParticles(damage))
  if level then
    if dealt > 0 then
      level.bonus = level.bonus + DAMAGE_POINTS * dealt
    end
    if level.flight then
      level.flight.landed = true
    end
  end
end

-- Two blocks met: each throws particles of its material when the hit is hard enough.
function blockCollision(first, second, impact, notAbsorbed)
  local count = hitParticles(impact)
  burst(first, count)
  burst(second, count)
end

-- The game service's news: the title's buttons of the service show while the global
-- gameCenterEnabled is true; a player who signs out waits for nothing more.
function enableGameCenter()
end

function disableGameCenter()
  endServiceWait(nil)
end

function hideLoadingInitGameCenter()
end

function hideLoadingLeaderboards()
  endServiceWait("leaderboards")
end

function hideLoadingAchievements()
  endServiceWait("achievements")
end

function setIndicatorPositions()
end

-- The service's boards arrived after a sign-in: the total so far goes to its board.
function postTotalHighScores()
  postTotal()
end

function showAchievementPopUp()
end
