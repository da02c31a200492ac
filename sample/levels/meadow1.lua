-- Topple Town, level 1: a two-storey hut of wood, stone and ice on the meadow with a gem between
-- its ice cubes, a launcher on the left and three pebbles to throw. Positions are in physics
-- units (20 level units each), y grows downwards and the ground's top is at y = 0, the line the
-- theme's layers stand on. Stacked pieces keep 0.2 apart: the physics world holds bodies that far
-- apart when they rest on each other.
filename = "meadow1.lua"
theme = "meadow"
physicsToWorld = 20
counts = { pebble = 3 }

-- What each placed object is made of: its shape, size, the sprite that shows it and block
-- material (blockTable.materials); objects without a material take no damage. The ground has no
-- sprite: the theme's turf and soil show it. The level is won when every target is broken.
definitions = {
  ground = { shape = "box", width = 60, height = 2, density = 0, friction = 0.9, restitution = 0, material = "immovable" },
  launcher_base = { shape = "box", sprite = "launcher_post", width = 0.6, height = 2, density = 0, friction = 0.5, restitution = 0, material = "immovable" },
  launcher_arm = { shape = "box", sprite = "launcher_arm", width = 1.6, height = 0.3, density = 0.5, friction = 0.5, restitution = 0 },
  pebble = { shape = "circle", sprite = "pebble_small", radius = 0.35, density = 12, friction = 0.6, restitution = 0.3, bird = true },
  wood_post = { shape = "box", sprite = "post_wood", width = 0.6, height = 2.4, material = "wood" },
  stone_beam = { shape = "box", sprite = "beam_stone", width = 3.2, height = 0.4, material = "stone" },
  ice_cube = { shape = "box", sprite = "cube_ice", width = 0.8, height = 0.8, material = "ice" },
  wood_roof = { shape = "polygon", sprite = "roof_wood", vertices = { -1.6, 0.4, 1.6, 0.4, 0, -0.9 }, material = "wood" },
  gem = { shape = "box", sprite = "gem", width = 0.4, height = 0.4, material = "gem", target = true },
}

world = {
  ground = { name = "ground", definition = "ground", x = 20, y = 1, angle = 0 },
  launcher_base = { name = "launcher_base", definition = "launcher_base", x = 4, y = -1.2, angle = 0 },
  launcher_arm = { name = "launcher_arm", definition = "launcher_arm", x = 4, y = -2.3, angle = 0 },
  pebble1 = { name = "pebble1", definition = "pebble", x = 4, y = -3, angle = 0, owner = 1, startNumber = 1 },
  post_left = { name = "post_left", definition = "wood_post", x = 22.8, y = -1.4, angle = 0 },
  post_right = { name = "post_right", definition = "wood_post", x = 25.2, y = -1.4, angle = 0 },
  beam_low = { name = "beam_low", definition = "stone_beam", x = 24, y = -3, angle = 0 },
  ice_left = { name = "ice_left", definition = "ice_cube", x = 23.2, y = -3.8, angle = 0 },
  ice_right = { name = "ice_right", definition = "ice_cube", x = 24.8, y = -3.8, angle = 0 },
  beam_high = { name = "beam_high", definition = "stone_beam", x = 24, y = -4.6, angle = 0 },
  roof = { name = "roof", definition = "wood_roof", x = 24, y = -5.4, angle = 0 },
  gem1 = { name = "gem1", definition = "gem", x = 24, y = -3.6, angle = 0 },
}

-- The launcher's arm turns on its post between two stops; the hut's roof is welded to the upper
-- beam; the pebble hangs on the arm until the first object it touches is gone (a timed joint).
joints = {
  launcher_pivot = {
    name = "launcher_pivot", type = 3, end1 = "launcher_base", end2 = "launcher_arm", x1 = 0, y1 = -1.1,
    limit = true, lowerLimit = -0.8, upperLimit = 0.4, motor = false,
  },
  pebble_rest = {
    name = "pebble_rest", type = 1, end1 = "launcher_arm", end2 = "pebble1", coordType = 0, frequency = 0,
  },
  roof_weld = { name = "roof_weld", type = 2, end1 = "beam_high", end2 = "roof", x1 = 0, y1 = 0, x2 = 0, y2 = 0 },
  ice_link = { name = "ice_link", type = 5, end1 = "ice_left", end2 = "ice_right", destroyTimer = 0.5 },
}

-- Scenery the theme's layers carry: name, sprite, position in physics units (standing on the
-- ground line), scale, angle and the layer (0 clouds, 1 far hills, 2 near hills, 3 the turf).
themeSprites = {
  { name = "oak_left", sprite = "theme_tree", x = 9, y = 0, scaleX = 1, scaleY = 1, angle = 0, layer = 2 },
  { name = "oak_right", sprite = "theme_tree", x = 29, y = 0, scaleX = 1.3, scaleY = 1.3, angle = 0, layer = 2 },
  { name = "bush", sprite = "theme_bush", x = 15, y = 0, scaleX = 1.5, scaleY = 1.2, angle = 0, layer = 2 },
}
