-- Runs the sample's scripts the way the game does, against a stand-in for the resource
-- registry res that checks every call, and checks what they leave behind.
--
--   lua check_scripts.lua SAMPLE_DIR DATA_DIR
--
-- SAMPLE_DIR is the sample's source folder, DATA_DIR the output of make_assets.py (the
-- files the scripts load must be there). Exits with status 1 after the first failure.

local sampleDir, dataDir = arg[1], arg[2]
if not sampleDir or not dataDir then
  io.stderr:write("usage: lua check_scripts.lua SAMPLE_DIR DATA_DIR\n")
  os.exit(2)
end

local failures = 0
local function check(condition, message)
  if not condition then error(message, 2) end
end

local function case(name, body)
  local ok, message = pcall(body)
  if ok then
    print("ok   " .. name)
  else
    failures = failures + 1
    print("FAIL " .. name .. ": " .. tostring(message))
  end
end

local function fileExists(path)
  local file = io.open(path, "rb")
  if file then file:close() end
  return file ~= nil
end

-- Art descriptions -------------------------------------------------------------------------

local function artLines(name)
  local lines = {}
  for line in io.lines(sampleDir .. "/art/" .. name) do lines[#lines + 1] = line end
  return lines
end

local sprites = {}
for _, line in ipairs(artLines("sprites.txt")) do
  local name, w, h, px, py = line:match("^sprite%s+(%S+)%s+(%d+)%s+(%d+)%s+(%d+)%s+(%d+)")
  if name then
    sprites[name] =
      { width = tonumber(w), height = tonumber(h), pivotX = tonumber(px), pivotY = tonumber(py) }
  end
end

local locales, texts = {}, {}
for _, line in ipairs(artLines("texts.txt")) do
  local codes = line:match("^locales%s+(.+)$")
  if codes then for code in codes:gmatch("%S+") do locales[#locales + 1] = code end end
  local id, locale, text = line:match("^text (%S+) (%S+) (.*)$")
  if id then
    texts[locale] = texts[locale] or {}
    texts[locale][id] = text
  end
end

-- The resource registry stand-in --------------------------------------------------------

-- Anchor tokens and the half of the anchor each one sets.
local ANCHOR_TOKENS = {
  TOP = "vertical", VCENTER = "vertical", BOTTOM = "vertical", BASELINE = "vertical", VPIVOT = "vertical",
  LEFT = "horizontal", HCENTER = "horizontal", RIGHT = "horizontal", HPIVOT = "horizontal",
}

-- The registry's functions read their arguments strictly, as the engine does.
local function expect(value, kind, what)
  check(type(value) == kind, what .. ": expected a " .. kind .. ", got " .. type(value))
end

local function baseName(path)
  return path:match("([^/]+)%.[^./]*$") or path
end

local function newRegistry()
  local state = { sheets = {}, fonts = {}, textSets = {}, clips = {}, output = nil, font = nil,
                  locale = "en_EN", loadedLocale = {}, calls = {}, draws = {}, played = {} }
  local res = {}

  local function load(kind, path)
    expect(path, "string", kind)
    check(fileExists(dataDir .. "/" .. path), kind .. ": no file " .. path)
    state.calls[#state.calls + 1] = kind .. " " .. path
    return baseName(path)
  end

  function res.createSpriteSheet(path) state.sheets[load("createSpriteSheet", path)] = true end
  function res.createBitmapFont(path) state.fonts[load("createBitmapFont", path)] = true end
  function res.createTextGroupSet(path) state.textSets[load("createTextGroupSet", path)] = true end

  function res.createAudioOutput(channels, bits, rate)
    expect(channels, "number", "createAudioOutput")
    check(bits == 16 and rate == 22050, "the sounds are 16-bit at 22050 Hz: the output must match")
    state.output = true
    state.calls[#state.calls + 1] = "createAudioOutput"
  end

  function res.createAudio(path, key, stream)
    check(state.output, "createAudio before createAudioOutput")
    expect(key, "string", "createAudio key")
    load("createAudio", path)
    state.clips[key] = true
  end

  function res.loadLocale(set, locale)
    check(state.textSets[set], "loadLocale of a set not loaded: " .. tostring(set))
    check(texts[locale], "loadLocale of a locale the texts lack: " .. tostring(locale))
    state.loadedLocale = { [locale] = true }
  end

  function res.useLocale(locale) state.locale = locale end
  function res.getString(set, id)
    check(state.textSets[set], "getString from a set not loaded: " .. tostring(set))
    check(texts[state.locale][id], "no text " .. tostring(id) .. " in " .. state.locale)
    return texts[state.locale][id]
  end
  function res.getLocale() return state.locale end
  function res.stopAllAudio() state.stopped = true end

  function res.useFont(key)
    expect(key, "string", "useFont")
    check(state.fonts[key], "useFont of a font not loaded: " .. key)
    state.font = key
  end

  local function spriteOf(name)
    expect(name, "string", "sprite name")
    check(next(state.sheets), "sprite drawn before any sheet was loaded")
    local sprite = sprites[name]
    check(sprite, "no sprite " .. name)
    return sprite
  end

  function res.getSpriteBounds(name)
    local sprite = spriteOf(name)
    return sprite.width, sprite.height
  end

  -- drawSprite(name, x, y [, token [, token [, width, height]]]): anchored at the pivot.
  function res.drawSprite(name, x, y, first, second, width, height)
    local sprite = spriteOf(name)
    expect(x, "number", "drawSprite x")
    expect(y, "number", "drawSprite y")
    local anchor = { vertical = "VPIVOT", horizontal = "HPIVOT" }
    for _, token in ipairs({ first, second }) do
      check(ANCHOR_TOKENS[token], "invalid anchor " .. tostring(token))
      anchor[ANCHOR_TOKENS[token]] = token
    end
    width, height = width or sprite.width, height or sprite.height
    -- Offsets come from the sprite's own size, also when it is drawn stretched.
    local left = x - ({ LEFT = 0, HCENTER = math.floor(sprite.width / 2), RIGHT = sprite.width,
                        HPIVOT = sprite.pivotX })[anchor.horizontal]
    local top = y - ({ TOP = 0, VCENTER = math.floor(sprite.height / 2), BOTTOM = sprite.height,
                       BASELINE = sprite.pivotY, VPIVOT = sprite.pivotY })[anchor.vertical]
    state.draws[#state.draws + 1] =
      { sprite = name, left = left, top = top, right = left + width, bottom = top + height }
  end

  function res.drawString(set, id, x, y, first, second)
    check(state.font, "drawString without a font")
    -- A set that is not loaded shows the id itself: the scripts draw numbers so.
    if set == "LITERAL" then
      expect(id, "string", "drawString literal")
      state.draws[#state.draws + 1] = { literal = id, font = state.font, x = x, y = y }
      return
    end
    check(state.textSets[set], "drawString from a set not loaded: " .. tostring(set))
    check(state.loadedLocale[state.locale], "drawString in a locale not loaded: " .. state.locale)
    check(texts[state.locale][id], "no text " .. tostring(id) .. " in " .. state.locale)
    expect(x, "number", "drawString x")
    expect(y, "number", "drawString y")
    check(ANCHOR_TOKENS[first] and ANCHOR_TOKENS[second], "invalid anchor")
    state.draws[#state.draws + 1] = { text = id, font = state.font, x = x, y = y }
  end

  function res.playAudio(key, volume, loop, track)
    check(state.output, "playAudio without an audio output")
    check(state.clips[key], "playAudio of a sound not loaded: " .. tostring(key))
    expect(volume, "number", "playAudio volume")
    expect(loop, "boolean", "playAudio loop")
    expect(track, "number", "playAudio track")
    state.played[#state.played + 1] = { key = key, track = track }
    return #state.played
  end

  return res, state
end

-- The game's tables --------------------------------------------------------------------

-- A table file's assignments become the fields of the table it is read into.
local function readTableFile(relative, into)
  local chunk = assert(loadfile(sampleDir .. "/scripts/" .. relative))
  local target = into or {}
  setfenv(chunk, target)
  chunk()
  return target
end

-- The game's native functions of the level, as far as the scripts' contract goes: each call is
-- noted in order (name and arguments), loadLevel publishes the level file as loadedObjects and
-- the create functions enter objects into objects.world and joints into objects.joints.
function installLevelNatives(game, globals)
  local natives = { calls = {} }
  local function note(name, ...)
    natives.calls[#natives.calls + 1] = { name = name, args = { ... } }
  end
  local function object(name, x, y)
    check(type(game.objects.world) == "table", "an object made before objects.world")
    game.objects.world[name] = { x = x, y = y }
  end
  for _, name in ipairs({ "setPhysicsSimulationScale", "setPhysicsEnabled", "clearVertices", "addVertex",
                          "setTheme", "createThemeSprite", "setWorldScale", "setTopLeft", "drawBackgroundNative",
                          "drawGameNative", "drawForegroundNative", "setVelocity", "startNewTrajectory",
                          "addToTrajectory", "addPuffToTrajectory", "removeObject", "setRenderState", "drawRect",
                          "drawLine2D", "saveLuaFile", "setLevelLimits", "logFlurryEvent", "logFlurryEventWithParam",
                          "postHighscore", "unlockAchievement", "activateLumenUI", "playVideo", "showLeaderboards",
                          "showAchievements", "addNotificationAfter", "removeNotification",
                          "setNotificationCallback" }) do
    game[name] = function(...) note(name, ...) end
  end
  function game.print(text)
    expect(text, "string", "print")
    note("print", text)
  end
  -- Levels come from the sample's files unless a test put its own under natives.levels.
  natives.levels = {}
  function game.loadLevel(file)
    note("loadLevel", file)
    check(game.deadBlocks and game.objects.world, "loadLevel before objects.world and deadBlocks")
    local level = natives.levels[file]
    -- false: a level file that does not load, which leaves loadedObjects as it was.
    if level == false then return end
    if not level then
      level = {}
      setfenv(assert(loadfile(sampleDir .. "/" .. file .. ".lua")), level)()
    end
    game.loadedObjects = level
  end
  function game.createBox(name, sprite, x, y, ...) note("createBox", name, sprite, x, y, ...) object(name, x, y) end
  function game.createCircle(name, sprite, x, y, ...) note("createCircle", name, sprite, x, y, ...) object(name, x, y) end
  function game.createPolygon(name, sprite, x, y, ...) note("createPolygon", name, sprite, x, y, ...) object(name, x, y) end
  function game.createJoint(joint)
    note("createJoint", joint.name)
    game.objects.joints[joint.name] = joint
  end
  function game.destroyJoint(name)
    note("destroyJoint", name)
    game.objects.joints[name] = nil
  end
  globals.particles = { addParticles = function(...) note("addParticles", ...) end }
  function natives.named(name)
    local found = {}
    for _, call in ipairs(natives.calls) do
      if call.name == name then found[#found + 1] = call end
    end
    return found
  end
  return natives
end

-- The engine's web views as the scripts see them: each view made is kept in views, noting its
-- page and whether it is shown or deleted; a test ends a view's load with view.finishLoad(ok).
local function newWebViews(views)
  local webView = {}
  function webView.new(x, y, a, b)
    local view = { frame = { x, y, a, b }, shown = false, deleted = false }
    function view.allowCallsFromJavaScript(self, path) self.callable = path end
    function view.setOnPageLoadedCallback(self, callback) self.onLoaded = callback end
    function view.loadPage(self, page) self.page = page end
    function view.show(self) self.shown = true end
    function view.delete(self) self.deleted = true end
    function view.finishLoad(ok)
      if not view.deleted and view.onLoaded then view.onLoaded(view, ok, ok and "How to play" or "") end
    end
    views[#views + 1] = view
    return view
  end
  return webView
end

-- The interpreter's globals hold the standard library, res and WebView; the game's own table is
-- the environment of its scripts and reaches them only through _G.
local function newGame(settings, width, height, highscores)
  local globals = {}
  for name, value in pairs(_G) do globals[name] = value end
  local res, registry = newRegistry()
  globals.res = res
  registry.webViews = {}
  globals.WebView = newWebViews(registry.webViews)
  -- The game's log lines, kept instead of written.
  registry.log = {}
  globals.io = { write = function(text) registry.log[#registry.log + 1] = text end, flush = function() end }
  local game = {
    _G = globals, objects = {}, screenWidth = width or 480, screenHeight = height or 320,
    keyPressed = {}, keyReleased = {}, keyHold = {}, cursor = { x = 0, y = 0 }, settings = settings or {},
    highscores = highscores or {}, starTable = readTableFile("starLimits.lua"),
    leaderboards = readTableFile("iphone/leaderboards.lua"),
    imagePath = "images", fontPath = "fonts", audioPath = "audio", localizationPath = "localization",
    levelPath = "levels", scriptPath = "scripts", deviceModel = "iphone",
  }
  game.this = game
  local natives = installLevelNatives(game, globals)
  readTableFile("iphone/achievements.lua", game)
  readTableFile("loadlist.lua", game)
  local logic = assert(loadfile(sampleDir .. "/scripts/gamelogic.lua"))
  setfenv(logic, game)
  logic()
  game.updateValues()
  game.blockTable = readTableFile("blocks.lua")
  game.createStartUpAssets()
  return game, registry, globals, natives
end

-- One frame; a tap given as true presses where the cursor is, as a point {x, y} moves it there
-- first. A held touch stays down until a frame with released = true.
local function frame(game, registry, dt, tap, released)
  registry.draws, registry.played = {}, {}
  if type(tap) == "table" then
    game.cursor.x, game.cursor.y = tap[1], tap[2]
  end
  game.keyPressed.LBUTTON = tap and true or false
  if tap then game.keyHold.LBUTTON = true end
  if released then game.keyHold.LBUTTON = false end
  game.keyReleased.LBUTTON = released or false
  game.update(dt or 1 / 30, dt or 1 / 30)
end

-- Where the menus put things at 480 x 320.
local TITLE_TAP = { 240, 160 }
local LEVEL_CARDS = { { 89, 147 }, { 240, 147 }, { 391, 147 } }
local SOUND_BUTTON, LANGUAGE_BUTTON, BACK_BUTTON = { 80, 262 }, { 240, 262 }, { 400, 262 }
local PAUSE_BUTTON = { 455, 20 }

-- Title, then the level select, then the card of level i.
local function openLevel(game, registry, i)
  frame(game, registry, nil, TITLE_TAP)
  frame(game, registry, nil, false, true)
  frame(game, registry, nil, LEVEL_CARDS[i or 1])
  frame(game, registry, nil, false, true)
end

-- A drag from (200, 200) by (dx, dy), let go.
local function drag(game, registry, dx, dy)
  frame(game, registry, nil, { 200, 200 })
  game.cursor.x, game.cursor.y = 200 + dx, 200 + dy
  frame(game, registry)
  frame(game, registry, nil, false, true)
end

local function drawnText(registry)
  local ids = {}
  for _, draw in ipairs(registry.draws) do
    if draw.text then ids[#ids + 1] = draw.text end
  end
  return table.concat(ids, " ")
end

local function spriteDraw(registry, name)
  for _, draw in ipairs(registry.draws) do
    if draw.sprite == name then return draw end
  end
end

-- Cases ---------------------------------------------------------------------------------

case("start-up tables are readable and consistent", function()
  local starTable = readTableFile("starLimits.lua")
  local leaderboards = readTableFile("iphone/leaderboards.lua")
  local game = readTableFile("loadlist.lua", readTableFile("iphone/achievements.lua"))
  check(type(game.achievements) == "table", "achievements.lua sets no achievements")
  check(leaderboards.total and type(leaderboards.total.id) == "string", "no total leaderboard")
  for _, level in ipairs(game.levelOrder) do
    local stars = starTable[level]
    check(stars and #stars == 3, "no three star limits for " .. level)
    check(stars[1] < stars[2] and stars[2] < stars[3], "star limits of " .. level .. " do not rise")
    check(leaderboards[level], "no leaderboard for " .. level)
  end
  -- The game service offers every board and achievement the scripts name, under the same ids.
  local service = assert(io.open(sampleDir .. "/game-service.json", "rb")):read("*a")
  local function offered(id) return service:find('"' .. id .. '"', 1, true) ~= nil end
  for name, board in pairs(leaderboards) do
    check(offered(board.id) and offered(board.title), "the service lacks the board " .. name)
  end
  for name, achievement in pairs(game.achievements) do
    check(not achievement.id:find(".", 1, true), "a dot in " .. name .. "'s id cannot be a saved key")
    check(offered(achievement.id) and offered(achievement.goal), "the service lacks the achievement " .. name)
  end
end)

case("blocks and particles name known materials and sprites", function()
  local blockTable = readTableFile("blocks.lua")
  local count = 0
  for name, material in pairs(blockTable.materials) do
    count = count + 1
    check(type(material.strength) == "number" and type(material.defence) == "number",
          name .. " lacks strength or defence")
    check(sprites[material.sprite], name .. " shows an unknown sprite")
    check(readTableFile("particles.lua").particles[material.particles], name .. " throws no known particles")
  end
  check(count >= 3, "fewer than three materials")
  for projectile, factors in pairs(blockTable.damageFactors) do
    for material in pairs(factors.damageMultiplier) do
      check(blockTable.materials[material], projectile .. " names an unknown material " .. material)
    end
  end
  local particleTable = readTableFile("particles.lua")
  for name, system in pairs(particleTable.particles) do
    check(system.sheet == "sprites", name .. " takes its sprites from a sheet the game does not load")
    check(type(system.lifeTime) == "number" and system.lifeTime > 0, name .. " has no lifetime")
    check(#system.sprites > 0, name .. " shows no sprite")
    for _, sprite in ipairs(system.sprites) do
      check(sprites[sprite], name .. " uses an unknown sprite " .. sprite)
    end
  end
end)

-- The engine reads a layer entry by position and takes a default for a value of another type:
-- a typo there would pass silently, so the types are checked here.
local function checkLayers(theme, layers, kind)
  check(type(layers) == "table" and #layers > 0, theme .. " has no " .. kind)
  for i, layer in ipairs(layers) do
    local what = string.format("%s %s %d", theme, kind, i)
    check(type(layer[1]) == "string" and sprites[layer[2]], what .. " names no known sprite")
    check(type(layer[3]) == "number" and type(layer[4]) == "number", what .. ": parallax and scale must be numbers")
    check(layer[5] == nil or type(layer[5]) == "boolean", what .. ": tiled must be a boolean")
  end
end

case("themes name their colours and known layer sprites; the trail sprites exist", function()
  local blockTable = readTableFile("blocks.lua")
  for name, theme in pairs(blockTable.themes) do
    for _, key in ipairs({ "color", "groundColor" }) do
      local colour = theme[key]
      for _, component in ipairs({ "r", "g", "b" }) do
        check(type(colour[component]) == "number" and colour[component] >= 0 and colour[component] <= 255,
              name .. "." .. key .. "." .. component .. " is not a colour component")
      end
    end
    checkLayers(name, theme.bgLayers, "bgLayers")
    checkLayers(name, theme.fgLayers, "fgLayers")
    local parallax = {}
    for _, layer in ipairs(theme.bgLayers) do parallax[layer[3]] = true end
    check(next(parallax, next(parallax)), name .. ": the background layers do not scroll at two rates")
  end
  for _, name in ipairs({ "TRAIL_WHITE_1", "TRAIL_WHITE_2", "TRAIL_WHITE_3", "BIRD_SPECIAL" }) do
    check(sprites[name], "no sprite " .. name .. " for the trajectories")
  end
end)

-- The theme, the sprites and the layers a level names exist.
local function checkLevel(blockTable, level)
  local theme = blockTable.themes[level.theme]
  check(theme, "the level's theme " .. tostring(level.theme) .. " is not in blocks.lua")
  for name, definition in pairs(level.definitions) do
    check(definition.sprite == nil or sprites[definition.sprite], name .. " shows an unknown sprite")
  end
  for _, placed in pairs(level.world) do
    check(level.definitions[placed.definition], placed.name .. " has no definition")
    -- Particles below the ground line (y > 0 in level units) are dropped: the level stands on it.
    check(placed.y <= 1, placed.name .. " lies below the ground line")
  end
  local layerCount = #theme.bgLayers + #theme.fgLayers
  check(#level.themeSprites > 0, "the level places no theme sprite")
  for _, sprite in ipairs(level.themeSprites) do
    check(type(sprite.name) == "string" and sprites[sprite.sprite], "a theme sprite shows an unknown sprite")
    for _, key in ipairs({ "x", "y", "scaleX", "scaleY", "angle" }) do
      check(type(sprite[key]) == "number", sprite.name .. "." .. key .. " is not a number")
    end
    check(sprite.layer >= 0 and sprite.layer < layerCount and sprite.layer % 1 == 0,
          sprite.name .. " lies on a layer the theme lacks")
  end
end

local function readLevel(file)
  local level = {}
  setfenv(assert(loadfile(sampleDir .. "/" .. file .. ".lua")), level)()
  return level
end

case("every level names its theme, sprites and layers that exist, a pebble and gems", function()
  local blockTable = readTableFile("blocks.lua")
  local game = readTableFile("loadlist.lua")
  local gems = {}
  for _, name in ipairs(game.levelOrder) do
    local level = readLevel(game.levels[name].file)
    check(game.levels[name].file:match("[^/]+$") .. ".lua" == level.filename, name .. ": filename differs")
    checkLevel(blockTable, level)
    local targets = 0
    for _, placed in pairs(level.world) do
      targets = targets + (level.definitions[placed.definition].target and 1 or 0)
    end
    check(targets > 0 and level.counts.pebble > 0, name .. " has nothing to win or nothing to throw")
    gems[#gems + 1] = targets
  end
  -- Rising difficulty: more gems to break with the same pebbles.
  check(gems[1] < gems[2] and gems[2] < gems[3], "the levels do not grow harder")
end)

case("start-up fills missing settings and keeps saved ones", function()
  local game = newGame({})
  check(game.settings.volume == 1 and game.settings.audioEnabled == true, "no sound defaults")
  check(game.settings.taps == 0 and game.settings.playtime == 0, "no counters")
  local saved = newGame({ taps = 7, volume = 0.5, audioEnabled = false, playtime = 30 })
  check(saved.settings.taps == 7 and saved.settings.volume == 0.5, "saved values were replaced")
  check(saved.settings.audioEnabled == false and saved.settings.playtime == 30, "saved values were replaced")
  local damaged = newGame({ taps = "many", volume = "loud" })
  check(damaged.settings.taps == 0 and damaged.settings.volume == 1, "values of the wrong type were kept")
end)

case("start-up loads every asset, the audio output first, and leaves the globals alone", function()
  local game, registry, globals = newGame()
  check(registry.calls[1] ~= nil, "nothing loaded")
  local sawOutput = false
  for _, call in ipairs(registry.calls) do
    if call == "createAudioOutput" then sawOutput = true end
    if call:match("^createAudio ") then check(sawOutput, "a sound before the audio output") end
  end
  check(sawOutput, "no audio output for the engine to limit")
  for _, name in ipairs({ "updateValues", "createStartUpAssets", "update", "calculatePlaytime", "gameResumed",
                          "gamePaused", "removeBlocks", "birdCollision", "blockCollision" }) do
    check(type(game[name]) == "function", "no callback " .. name)
  end
  for name in pairs(globals) do
    -- howToPlay is published on purpose: the "How to play" page's calls are looked up among the globals.
    check(name == "res" or name == "particles" or name == "WebView" or name == "howToPlay" or _G[name] ~= nil,
          "the scripts wrote the interpreter's global " .. name)
  end
end)

-- The points the end-to-end test reads from a screenshot (sample/README.md): each must show
-- its panel, with no other sprite or text on top.
local function probes(width, height)
  local bannerX, bannerY = math.floor(width * 0.1), math.floor(height * 0.08)
  return {
    { "sky", math.floor(width * 0.05), math.floor(height * 0.45) },
    { "grass", math.floor(width * 0.05), math.floor(height * 0.95) },
    { "banner", bannerX + 4, bannerY + 4 },
    { "block_wood", math.floor(width * 0.72), math.floor(height * 0.8) - 4 },
    { "pebble", math.floor(width * 0.25), math.floor(height * 0.8) - 10 },
  }
end

-- Text is taken as a band of the full width, 20 pixels either side of its centre line.
local TEXT_HALF_HEIGHT = 20

local function topmostAt(registry, x, y)
  local found
  for _, draw in ipairs(registry.draws) do
    if draw.text then
      if math.abs(y - draw.y) < TEXT_HALF_HEIGHT then found = "text " .. draw.text end
    elseif x >= draw.left and x < draw.right and y >= draw.top and y < draw.bottom then
      found = draw.sprite
    end
  end
  return found
end

case("the title screen shows its panels at the documented points", function()
  for _, size in ipairs({ { 480, 320 }, { 320, 480 } }) do
    local game, registry = newGame(nil, size[1], size[2])
    frame(game, registry)
    local sky = spriteDraw(registry, "sky")
    check(sky.left == 0 and sky.top == 0 and sky.right == size[1] and sky.bottom == size[2],
          "the sky does not fill the screen")
    for _, probe in ipairs(probes(size[1], size[2])) do
      local shown = topmostAt(registry, probe[2], probe[3])
      check(shown == probe[1], string.format("%dx%d: (%d, %d) shows %s, not %s", size[1], size[2],
                                             probe[2], probe[3], tostring(shown), probe[1]))
    end
    check(drawnText(registry) == "TITLE PROMPT_START FRIENDS INTRO HOW_TO_PLAY", "texts drawn: " .. drawnText(registry))
  end
end)

case("a tap on the title opens the level select; its cards show the best scores", function()
  local game, registry, _, natives = newGame({ taps = 4 }, nil, nil, { level_1_2 = { score = 23456, stars = 2 } })
  natives.calls = {}  -- start-up's own
  frame(game, registry)
  check(#natives.calls == #natives.named("setRenderState"), "the title screen called the level's natives")
  frame(game, registry, nil, TITLE_TAP)
  check(game.settings.taps == 5, "the tap was not counted")
  local played = registry.played[1]
  check(played and played.key == "chord" and played.track == 2, "no chord on track 2")
  check(#natives.named("loadLevel") == 0, "a level opened before one was chosen")
  local literals, stars = {}, {}
  for _, draw in ipairs(registry.draws) do
    if draw.literal then literals[#literals + 1] = draw.literal end
    if draw.sprite == "star_full" then stars[#stars + 1] = draw end
  end
  check(table.concat(literals, " ") == "23456", "numbers drawn: " .. table.concat(literals, " "))
  check(#stars == 2, "full stars drawn: " .. #stars)
  check(drawnText(registry):find("SELECT_LEVEL", 1, true) and drawnText(registry):find("LEVEL_1_3", 1, true),
        "texts drawn: " .. drawnText(registry))
  check(registry.log[1] == "best level_1_2: 23456, 2 stars\n", "logged: " .. tostring(registry.log[1]))
  -- Every point of the select screen lies inside the screen at both orientations.
  for _, draw in ipairs(registry.draws) do
    if draw.sprite then check(draw.left >= 0 and draw.right <= 480 and draw.bottom <= 320, draw.sprite .. " off screen") end
  end
end)

case("the title's friends button opens the client's screens, not the level select", function()
  local game, registry, _, natives = newGame({ taps = 0 })
  frame(game, registry)
  local friends = spriteDraw(registry, "button")
  frame(game, registry, nil, { friends.left + 2, friends.top + 2 })
  check(#natives.named("activateLumenUI") == 1, "the client's screens were not opened")
  frame(game, registry)
  check(drawnText(registry):find("TITLE", 1, true) == 1, "the tap left the title: " .. drawnText(registry))
  game.lumenUiDeactivated()
end)

case("the title's intro button plays the intro movie and stays on the title", function()
  local game, registry, _, natives = newGame({ taps = 0 })
  frame(game, registry)
  local buttons = {}
  for _, draw in ipairs(registry.draws) do
    if draw.sprite == "button" then buttons[#buttons + 1] = draw end
  end
  check(#buttons == 3, "title buttons drawn: " .. #buttons)
  frame(game, registry, nil, { buttons[2].left + 2, buttons[2].top + 2 })
  local played = natives.named("playVideo")
  check(#played == 1 and played[1].args[1] == "movies/intro.mp4", "the intro was not played")
  check(#natives.named("activateLumenUI") == 0, "the client's screens were opened")
  frame(game, registry)
  check(drawnText(registry):find("TITLE", 1, true) == 1, "the tap left the title: " .. drawnText(registry))
end)

-- "How to play" at 480 x 320: a point of it, and its box (left, top, right, bottom).
local HOW_TO_PLAY_BUTTON, HOW_TO_PLAY_BOX = { 78, 118 }, { 14, 102, 143, 134 }

local function tapAt(game, registry, point)
  frame(game, registry, nil, point)
  frame(game, registry, nil, false, true)
end

local function backKey(game, registry)
  game.keyPressed.KEY_BACK = true
  frame(game, registry)
  game.keyPressed.KEY_BACK = false
end

-- Whether the title shows "How to play" waiting: the turning dots on its button, not its label.
local function howToPlayWaits(registry)
  local dots, box = spriteDraw(registry, "TRAIL_WHITE_1"), HOW_TO_PLAY_BOX
  return dots ~= nil and not drawnText(registry):find("HOW_TO_PLAY", 1, true) and dots.left >= box[1] and
         dots.top >= box[2] and dots.right <= box[3] and dots.bottom <= box[4]
end

case("how to play waits on its button until its page loads; the title takes no tap while it is open", function()
  local game, registry = newGame({ taps = 0 })
  frame(game, registry)
  tapAt(game, registry, HOW_TO_PLAY_BUTTON)
  local views = registry.webViews
  check(#views == 1 and views[1].page == "pages/howto.html" and views[1].callable == "howToPlay",
        "the page was not opened")
  check(not views[1].shown, "the page shows before it loaded")
  check(howToPlayWaits(registry), "the button does not wait: " .. drawnText(registry))
  -- A tap on the title meanwhile opens neither the level select nor a second page.
  tapAt(game, registry, TITLE_TAP)
  tapAt(game, registry, HOW_TO_PLAY_BUTTON)
  check(#views == 1, "a second page was opened")
  check(drawnText(registry):find("TITLE", 1, true) == 1, "the tap left the title: " .. drawnText(registry))
  check(howToPlayWaits(registry), "the wait ended before the page loaded")

  views[1].finishLoad(true)
  check(views[1].shown, "the loaded page is not shown")
  frame(game, registry)
  check(not spriteDraw(registry, "TRAIL_WHITE_1") and drawnText(registry):find("HOW_TO_PLAY", 1, true),
        "the button still waits")
  -- Shown, it still keeps the title's taps; closed by its own button, it leaves them to the title.
  tapAt(game, registry, TITLE_TAP)
  check(drawnText(registry):find("TITLE", 1, true) == 1, "a tap beside the page left the title")
  game._G.howToPlay.close()
  check(views[1].deleted, "the page's button did not close it")
  tapAt(game, registry, TITLE_TAP)
  check(drawnText(registry):find("SELECT_LEVEL", 1, true), "the title's tap did nothing once the page closed")
end)

case("a how-to-play page closed while it loads, or failed, is never shown", function()
  local game, registry = newGame({ taps = 0 })
  frame(game, registry)
  local views = registry.webViews
  tapAt(game, registry, HOW_TO_PLAY_BUTTON)
  backKey(game, registry)
  check(views[1].deleted and not howToPlayWaits(registry), "Back did not end the wait")
  views[1].finishLoad(true)
  check(not views[1].shown, "a page closed while it loaded was shown")

  tapAt(game, registry, HOW_TO_PLAY_BUTTON)
  views[2].finishLoad(false)
  frame(game, registry)
  check(views[2].deleted and not views[2].shown and not howToPlayWaits(registry), "a failed page was kept")
  check(table.concat(registry.log):find("did not load", 1, true), "the failure was not logged")
  tapAt(game, registry, TITLE_TAP)
  check(drawnText(registry):find("SELECT_LEVEL", 1, true), "the title's tap did nothing once the page failed")
end)

-- The game service's buttons at 480 x 320, side by side under "How to play".
local LEADERBOARDS_BUTTON, ACHIEVEMENTS_BUTTON = { 44, 201 }, { 111, 201 }

case("signed in, the title's service buttons open its screens, each waiting until the service answers", function()
  local game, registry, _, natives = newGame({ taps = 0 })
  frame(game, registry)
  check(not spriteDraw(registry, "icon_leaderboards"), "the service's buttons show while signed out")
  game.gameCenterEnabled = true
  frame(game, registry)
  for _, shown in ipairs({ { "icon_leaderboards", LEADERBOARDS_BUTTON }, { "icon_achievements", ACHIEVEMENTS_BUTTON } }) do
    check(topmostAt(registry, shown[2][1], shown[2][2]) == shown[1], shown[1] .. " is not where the README says")
  end
  for _, probe in ipairs(probes(480, 320)) do
    check(topmostAt(registry, probe[2], probe[3]) == probe[1], "the buttons cover the documented point of " .. probe[1])
  end

  frame(game, registry, nil, LEADERBOARDS_BUTTON)
  frame(game, registry, nil, false, true)
  check(#natives.named("showLeaderboards") == 1, "the leaderboards were not asked for")
  check(drawnText(registry):find("TITLE", 1, true) == 1, "the tap left the title: " .. drawnText(registry))
  check(topmostAt(registry, LEADERBOARDS_BUTTON[1], LEADERBOARDS_BUTTON[2]) == "button", "the icon shows while waiting")
  local litAt = {}
  for _ = 1, 3 do
    frame(game, registry, 1 / 12)
    local lit = spriteDraw(registry, "TRAIL_WHITE_1")
    check(lit, "no turning dots while waiting")
    litAt[#litAt + 1] = lit.left .. "," .. lit.top
  end
  check(litAt[1] ~= litAt[2] and litAt[2] ~= litAt[3], "the dots stand still: " .. table.concat(litAt, " "))
  -- One screen at a time: the other button waits too.
  frame(game, registry, nil, ACHIEVEMENTS_BUTTON)
  check(#natives.named("showAchievements") == 0, "a second screen was asked for while waiting")

  game.hideLoadingAchievements()
  frame(game, registry)
  check(spriteDraw(registry, "TRAIL_WHITE_1"), "the other screen's answer ended the wait")
  game.hideLoadingLeaderboards()
  frame(game, registry)
  check(not spriteDraw(registry, "TRAIL_WHITE_1") and spriteDraw(registry, "icon_leaderboards"),
        "the wait did not end when the service answered")
  frame(game, registry, nil, ACHIEVEMENTS_BUTTON)
  check(#natives.named("showAchievements") == 1, "the achievements were not asked for")
  game.gameCenterEnabled = false
  game.disableGameCenter()
  frame(game, registry)
  check(not spriteDraw(registry, "icon_achievements") and not spriteDraw(registry, "TRAIL_WHITE_1"),
        "the service's buttons stay after the player signed out")
end)

case("leaving the game sets a reminder in six hours, coming back cancels it; one that arrives greets", function()
  local game, registry, _, natives = newGame({ taps = 0, language = "fi_FI" })
  check(natives.named("setNotificationCallback")[1].args[1] == "reminderArrived" and game.reminderArrived,
        "no callback for notifications")
  frame(game, registry)
  local allowed = false
  function game.addNotificationAfter(...)
    natives.calls[#natives.calls + 1] = { name = "addNotificationAfter", args = { ... } }
    return allowed
  end
  game.gamePaused()
  local set = natives.named("addNotificationAfter")
  check(#set == 1 and set[1].args[1] == "towersStandAgain" and set[1].args[2] == 6 * 60 * 60,
        "no reminder in six hours")
  check(set[1].args[3] == texts.fi_FI.REMINDER, "the reminder is not in the player's language: " .. set[1].args[3])
  check(#registry.log == 0, "a reminder the player does not allow was logged as set")
  -- Coming back removes whatever reminder is pending (also an earlier run's), and says so of one set.
  game.gameResumed()
  check(#natives.named("removeNotification") == 1, "coming back kept a reminder")
  check(#registry.log == 0, "a reminder that was not set was logged as cancelled")
  allowed = true
  game.gamePaused()
  check(registry.log[1] == "reminder in 6 hours\n", "logged: " .. tostring(registry.log[1]))
  game.gameResumed()
  local removed = natives.named("removeNotification")
  check(#removed == 2 and removed[2].args[1] == "towersStandAgain", "coming back kept the reminder")
  check(registry.log[2] == "reminder cancelled\n", "logged: " .. tostring(registry.log[2]))
  game.gameResumed()
  check(#registry.log == 2, "a reminder cancelled twice")

  -- One that arrived is not cancelled afterwards.
  game.gamePaused()
  game.reminderArrived("towersStandAgain")
  check(registry.log[4] == "reminder towersStandAgain arrived\n", "logged: " .. tostring(registry.log[4]))
  game.gameResumed()
  check(#registry.log == 4, "a reminder that arrived was logged as cancelled: " .. tostring(registry.log[5]))
  frame(game, registry, nil, TITLE_TAP)
  check(drawnText(registry):find("WELCOME_BACK", 1, true), "no greeting on the level select: " .. drawnText(registry))
end)

case("a card opens its level, drawn over its theme", function()
  local game, registry, _, natives = newGame({})
  openLevel(game, registry, 1)
  check(natives.named("loadLevel")[1].args[1] == "levels/meadow1", "the level was not loaded")
  local level = game.loadedObjects
  local made = #natives.named("createBox") + #natives.named("createCircle") + #natives.named("createPolygon")
  local placed = 0
  for _ in pairs(level.world) do placed = placed + 1 end
  check(made == placed, string.format("%d objects made of %d", made, placed))
  for _, kind in ipairs({ "createBox", "createCircle", "createPolygon" }) do
    for _, call in ipairs(natives.named(kind)) do
      local definition = level.definitions[level.world[call.args[1]].definition]
      check(call.args[2] == (definition.sprite or ""), call.args[1] .. " shows " .. tostring(call.args[2]))
    end
  end
  check(game.objects.world.pebble1.damageFactors == "pebble", "the pebble hits like a stone")
  check(game.objects.world.post_left.strength == game.blockTable.materials.wood.strength, "a post without its strength")
  check(#natives.named("createJoint") == 4, "the joints were not made")
  check(natives.named("setTheme")[1].args[1] == "meadow", "the level's theme was not set")
  check(#natives.named("createThemeSprite") == #level.themeSprites, "theme sprites missing")
  check(natives.named("setPhysicsSimulationScale")[1].args[1] == 20, "physics units are not 20 level units")
  -- From now on every frame draws the background, the level and the foreground, in that order.
  natives.calls = {}
  frame(game, registry)
  frame(game, registry)
  local order = {}
  for _, call in ipairs(natives.calls) do
    if call.name:match("Native$") then order[#order + 1] = call.name end
  end
  check(table.concat(order, " ") == "drawBackgroundNative drawGameNative drawForegroundNative " ..
        "drawBackgroundNative drawGameNative drawForegroundNative", "drawn: " .. table.concat(order, " "))
  check(#natives.named("setTheme") == 0, "the theme was set again")
  check(not spriteDraw(registry, "sky"), "the title screen was drawn over the level")
  local scale = natives.named("setWorldScale")[1].args[1]
  local top = natives.named("setTopLeft")[1].args[2]
  check(scale == 0.8 and math.floor(-top * scale) == math.floor(320 * 0.82), "the view does not show the level")
end)

case("a drag back and release throws the pebble the other way; its flight leaves a trail", function()
  local game, registry, _, natives = newGame({})
  openLevel(game, registry)
  natives.calls = {}
  -- Held: the band and the aim's dots show, nothing is thrown yet.
  frame(game, registry, nil, { 200, 200 })
  game.cursor.x, game.cursor.y = 120, 240
  frame(game, registry)
  check(#natives.named("setVelocity") == 0, "thrown before the release")
  check(#natives.named("drawLine2D") == 1 and spriteDraw(registry, "TRAIL_WHITE_3"), "no aim while dragging")
  frame(game, registry, nil, false, true)
  check(natives.named("destroyJoint")[1].args[1] == "pebble_rest", "the pebble was not freed from the arm")
  local throw = natives.named("setVelocity")[1]
  check(throw.args[1] == "pebble1" and throw.args[2] > 0 and throw.args[3] < 0, "not thrown up to the right")
  check(math.abs(math.sqrt(throw.args[2] ^ 2 + throw.args[3] ^ 2) - 26) < 0.01, "a full pull is not full speed")
  check(#natives.named("startNewTrajectory") == 1 and #natives.named("addPuffToTrajectory") == 1,
        "no new trajectory with a puff at the start")
  for _ = 1, 12 do frame(game, registry) end
  check(#natives.named("addToTrajectory") == 4, "trail marks: " .. #natives.named("addToTrajectory"))
  local smoke = natives.named("addParticles")
  check(#smoke == 6 and smoke[1].args[1] == "trail_smoke", "smoke puffs: " .. #smoke)
end)

case("a short drag throws nothing; half a pull throws at half speed", function()
  local game, registry, _, natives = newGame({})
  openLevel(game, registry)
  drag(game, registry, -6, 5)
  check(#natives.named("setVelocity") == 0, "a short drag threw")
  drag(game, registry, -24, 32)
  local throw = natives.named("setVelocity")[1]
  check(throw and math.abs(math.sqrt(throw.args[2] ^ 2 + throw.args[3] ^ 2) - 13) < 0.01, "not half speed")
end)

case("a tap in flight speeds the pebble up once", function()
  local game, registry, _, natives = newGame({})
  openLevel(game, registry)
  drag(game, registry, -40, 40)
  local pebble = game.objects.world.pebble1
  pebble.xVel, pebble.yVel = 10, -5
  frame(game, registry, nil, true)
  frame(game, registry, nil, false, true)
  frame(game, registry, nil, true)
  local throws = natives.named("setVelocity")
  check(#throws == 2 and throws[2].args[2] == 16 and throws[2].args[3] == -8, "no single boost")
end)

-- Plays level 1 with the stand-ins: a throw, the pebble stops, the gem breaks or not.
local function throwAndSettle(game, registry, breakGem)
  -- The stand-in publishes no velocity: the pebble lies still from the throw on.
  drag(game, registry, -40, 40)
  if breakGem then
    game.deadBlocks.gem1 = game.objects.world.gem1
    game.removeBlocks()
  end
  for _ = 1, 60 do frame(game, registry) end
end

case("breaking every gem wins: score, stars, the best saved enciphered and posted", function()
  local game, registry, _, natives = newGame({}, nil, nil, { level_1_1 = { score = 100, stars = 0 } })
  openLevel(game, registry)
  game.scoreTable.blocks.score = 4000
  game.birdCollision("pebble1", "ice_left", 40, 30)
  throwAndSettle(game, registry, true)
  -- 4000 from the engine, 300 dealt, 3000 for the gem, 2 pebbles left at 5000.
  local expected = 4000 + 300 + 3000 + 2 * 5000
  check(game.highscores.level_1_1.score == expected, "best: " .. tostring(game.highscores.level_1_1.score))
  local limits = game.starTable.level_1_1
  local stars = (expected >= limits[1] and 1 or 0) + (expected >= limits[2] and 1 or 0) + (expected >= limits[3] and 1 or 0)
  check(game.highscores.level_1_1.stars == stars, "stars: " .. tostring(game.highscores.level_1_1.stars))
  local saved = natives.named("saveLuaFile")
  check(saved[#saved].args[1] == "highscores.lua" and saved[#saved].args[3] == true, "highscores not saved enciphered")
  check(natives.named("postHighscore")[1].args[1] == "toppletown.level_1_1", "score not posted")
  check(registry.log[#registry.log] == string.format("won level_1_1: score %d, %d stars, new best\n", expected, stars),
        "logged: " .. registry.log[#registry.log])
  check(drawnText(registry):find("WON", 1, true) and drawnText(registry):find("NEXT", 1, true), "no won dialog")
  -- NEXT opens the second level.
  frame(game, registry, nil, { 240, 176 })
  check(natives.named("loadLevel")[2].args[1] == "levels/meadow2", "NEXT did not open level 2")
end)

case("the game service gets each won level's board, the total and the achievements earned", function()
  local game, registry, _, natives = newGame({}, nil, nil, {
    level_1_1 = { score = 20000, stars = 3 }, level_1_2 = { score = 100, stars = 0 },
    level_1_3 = { score = 30000, stars = 3 },
  })
  -- The boards arrived after a sign-in: the total of the best scores so far.
  game.postTotalHighScores()
  local posted = natives.named("postHighscore")
  check(#posted == 1 and posted[1].args[1] == "toppletown.total" and posted[1].args[2] == 50100,
        "total at sign-in: " .. tostring(posted[1] and posted[1].args[2]))
  check(posted[1].args[3] == false, "the total skipped the service")

  -- Three stars on the second level earns every achievement the wins can.
  natives.calls = {}
  openLevel(game, registry, 2)
  game.objects.world.gem_low.frozen = true
  game.objects.world.gem_top.frozen = true
  throwAndSettle(game, registry, false)
  check(game.highscores.level_1_2.stars == 3, "not won with three stars")
  local boards = {}
  for _, call in ipairs(natives.named("postHighscore")) do boards[#boards + 1] = call.args[1] end
  check(table.concat(boards, " ") == "toppletown.level_1_2 toppletown.total", "boards: " .. table.concat(boards, " "))
  local unlocked = {}
  for _, call in ipairs(natives.named("unlockAchievement")) do unlocked[#unlocked + 1] = call.args[1] end
  check(table.concat(unlocked, " ") == "toppletown_first_tower toppletown_all_stars",
        "achievements: " .. table.concat(unlocked, " "))
end)

case("the fiftieth tap on the title screen earns its achievement, once", function()
  local game, registry, _, natives = newGame({ taps = 48 })
  for _ = 1, 3 do
    frame(game, registry, nil, { 5, 5 })
    frame(game, registry, nil, nil, true)
  end
  local unlocked = natives.named("unlockAchievement")
  check(#unlocked == 1 and unlocked[1].args[1] == "toppletown_busy_finger",
        "unlocked " .. #unlocked .. " times at " .. game.settings.taps .. " taps")
end)

case("a score right at a star limit earns the star; a gem that fell out counts as broken", function()
  local game, registry = newGame({})
  openLevel(game, registry)
  game.objects.world.gem1.frozen = true
  throwAndSettle(game, registry, false)
  -- The gem (3000) and two pebbles left (10000): level_1_1's third limit exactly.
  check(game.starTable.level_1_1[3] == 13000, "the limits changed: update this case")
  check(game.highscores.level_1_1 and game.highscores.level_1_1.score == 13000, "not won at 13000")
  check(game.highscores.level_1_1.stars == 3, "stars: " .. game.highscores.level_1_1.stars)
end)

case("a lower score keeps the saved best", function()
  local game, registry, _, natives = newGame({}, nil, nil, { level_1_1 = { score = 999999, stars = 3 } })
  openLevel(game, registry)
  throwAndSettle(game, registry, true)
  check(game.highscores.level_1_1.score == 999999, "the best was replaced")
  check(#natives.named("saveLuaFile") == 0, "highscores saved without a new best")
end)

case("using up the pebbles with a gem left loses; nothing is saved", function()
  local game, registry, _, natives = newGame({})
  openLevel(game, registry)
  for _ = 1, 3 do throwAndSettle(game, registry, false) end
  check(#natives.named("createCircle") == 3, "pebbles loaded: " .. #natives.named("createCircle"))
  check(registry.log[#registry.log] == "lost level_1_1: score 0\n", "logged: " .. registry.log[#registry.log])
  check(drawnText(registry):find("LOST", 1, true), "no lost dialog")
  check(next(game.highscores) == nil, "a lost level saved a score")
  frame(game, registry, nil, { 240, 176 })
  check(natives.named("loadLevel")[2].args[1] == "levels/meadow1", "RETRY did not restart the level")
end)

case("pause stops the physics and blocks the launcher until resumed; going away pauses", function()
  local game, registry, _, natives = newGame({})
  openLevel(game, registry)
  natives.calls = {}
  frame(game, registry, nil, PAUSE_BUTTON)
  frame(game, registry, nil, false, true)
  check(natives.named("setPhysicsEnabled")[1].args[1] == false, "physics still on")
  check(drawnText(registry):find("PAUSED", 1, true), "no pause dialog")
  drag(game, registry, -40, 40)
  check(#natives.named("setVelocity") == 0, "thrown while paused")
  frame(game, registry, nil, { 240, 176 })
  frame(game, registry, nil, false, true)
  check(natives.named("setPhysicsEnabled")[2].args[1] == true, "not resumed")
  drag(game, registry, -40, 40)
  check(#natives.named("setVelocity") == 1, "no throw after resuming")
  game.gamePaused()
  check(natives.named("setPhysicsEnabled")[3].args[1] == false, "leaving the game did not pause the level")
end)

case("the Back key pauses and resumes a level and backs out of the level select", function()
  local function back(game, registry)
    game.keyPressed.KEY_BACK = true
    frame(game, registry)
    game.keyPressed.KEY_BACK = false
  end
  local game, registry, _, natives = newGame({})
  openLevel(game, registry)
  natives.calls = {}
  back(game, registry)
  check(natives.named("setPhysicsEnabled")[1].args[1] == false, "Back did not pause")
  check(drawnText(registry):find("PAUSED", 1, true), "no pause dialog")
  back(game, registry)
  check(natives.named("setPhysicsEnabled")[2].args[1] == true, "Back did not resume")
  check(not drawnText(registry):find("PAUSED", 1, true), "the pause dialog stayed")

  local menus, menuRegistry = newGame({})
  frame(menus, menuRegistry, nil, TITLE_TAP)
  frame(menus, menuRegistry, nil, false, true)
  check(drawnText(menuRegistry):find("SELECT_LEVEL", 1, true), "not on the level select")
  back(menus, menuRegistry)
  check(not drawnText(menuRegistry):find("SELECT_LEVEL", 1, true), "still on the level select")
end)

case("the select screen switches sound and language and saves the choice", function()
  local game, registry, _, natives = newGame({})
  frame(game, registry, nil, TITLE_TAP)
  frame(game, registry, nil, SOUND_BUTTON)
  check(game.settings.audioEnabled == false and registry.stopped, "sound still on")
  frame(game, registry, nil, LANGUAGE_BUTTON)
  check(game.settings.language == "fi_FI" and registry.locale == "fi_FI", "language not switched")
  local saved = natives.named("saveLuaFile")
  check(#saved == 2 and saved[2].args[1] == "settings.lua" and saved[2].args[3] == true, "choices not saved")
  frame(game, registry, nil, LANGUAGE_BUTTON)
  check(game.settings.language == "en_EN", "language not switched back")
  -- A saved choice applies at the next start.
  local again, againRegistry = newGame({ language = "fi_FI" })
  frame(again, againRegistry)
  check(againRegistry.locale == "fi_FI", "the saved language was not applied")
  local unknown, unknownRegistry = newGame({ language = "xx_XX" })
  frame(unknown, unknownRegistry)
  check(unknownRegistry.locale == "en_EN", "a language the texts lack was applied")
  frame(game, registry, nil, BACK_BUTTON)
  check(drawnText(registry) == "TITLE PROMPT_START FRIENDS INTRO HOW_TO_PLAY", "BACK did not return to the title")
end)

case("a level whose object names a missing definition is reported and still plays", function()
  local game, registry, _, natives = newGame({})
  local broken = readLevel("levels/meadow1")
  broken.world.mystery = { name = "mystery", definition = "no_such_block", x = 10, y = -1, angle = 0 }
  natives.levels["levels/meadow1"] = broken
  openLevel(game, registry)
  check(registry.log[1] == "level level_1_1: mystery has no definition no_such_block\n", "logged: " .. tostring(registry.log[1]))
  check(game.objects.world.mystery == nil and game.objects.world.gem1, "the level was not made without it")
  drag(game, registry, -40, 40)
  check(#natives.named("setVelocity") == 1, "the level does not play")
end)

case("a level that does not load is reported and the level select comes back", function()
  local game, registry, _, natives = newGame({})
  openLevel(game, registry, 1)
  natives.levels["levels/meadow2"] = false
  frame(game, registry, nil, PAUSE_BUTTON)
  frame(game, registry, nil, { 240, 250 })
  frame(game, registry, nil, LEVEL_CARDS[2])
  check(registry.log[#registry.log] == "level level_1_2 could not be loaded\n", "logged: " .. registry.log[#registry.log])
  -- The level select comes back with the notice in place of its heading.
  check(drawnText(registry):find("LEVEL_NOT_LOADED", 1, true), "not back at the level select with the notice")
  check(#natives.named("setTheme") == 1, "the last level's table was played again")
end)

case("hits throw particles of the block's material; broken blocks burst and go", function()
  local game, registry, _, natives = newGame({})
  openLevel(game, registry)
  natives.calls = {}
  game.birdCollision("pebble1", "ice_left", 0.5, 0.5)
  check(#natives.named("addParticles") == 0, "a light hit threw particles")
  game.birdCollision("pebble1", "ice_left", 100, 100)
  game.blockCollision("ground", "post_left", 5.5, true)
  local bursts = natives.named("addParticles")
  check(#bursts == 2 and bursts[1].args[1] == "ice_shards" and bursts[1].args[2] == 8, "no shards for the ice")
  check(bursts[2].args[1] == "wood_splinters" and bursts[2].args[2] == 5, "no splinters for the post")
  check(bursts[1].args[3] == game.objects.world.ice_left.x * 20, "the burst is not at the block")
  natives.calls = {}
  game.deadBlocks.beam_low = game.objects.world.beam_low
  game.removeBlocks()
  check(natives.named("removeObject")[1].args[1] == "beam_low" and next(game.deadBlocks) == nil, "not removed")
  bursts = natives.named("addParticles")
  check(bursts[1].args[1] == "stone_chips" and bursts[2].args[1] == "dust_puff", "no burst when it broke")
end)

case("taps are silent when the player switched sound off", function()
  local game, registry = newGame({ audioEnabled = false })
  frame(game, registry, nil, true)
  check(#registry.played == 0, "a sound played")
end)

case("play time adds up once across pauses and the final count", function()
  local game, registry = newGame({ playtime = 10 })
  for _ = 1, 4 do frame(game, registry, 0.5) end
  game.gamePaused()
  check(game.settings.playtime == 12, "after a pause: " .. game.settings.playtime)
  frame(game, registry, 0.25)
  game.calculatePlaytime()
  game.calculatePlaytime()
  check(game.settings.playtime == 12.25, "at the end: " .. game.settings.playtime)
end)

case("a pause saves settings and logs integers as integers, also past the integers' range", function()
  local game = newGame({ taps = 1234567, playtime = 2 ^ 64 })
  local saved, printed = {}, {}
  function game.saveLuaFile(file, table, enciphered) saved[#saved + 1] = { file, table, enciphered } end
  function game.print(text) expect(text, "string", "print") printed[#printed + 1] = text end
  game.gamePaused()
  check(saved[1] and saved[1][1] == "settings.lua" and saved[1][2] == "settings" and saved[1][3] == true,
        "settings not saved enciphered")
  check(printed[1] and printed[1]:find("1234567 taps, 18446744073709551616 s played", 1, true),
        "printed: " .. tostring(printed[1]))
end)

if failures > 0 then
  print(failures .. " failed")
  os.exit(1)
end
