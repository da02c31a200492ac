-- Topple Town, level 3: a stone hut with a gem under its beam and a stone cube on top, and
-- further off a tower of stone posts with gems on the ground and on its roof; three pebbles for
-- three gems. Units and spacing as in meadow1.lua.
filename = "meadow3.lua"
theme = "meadow"
physicsToWorld = 20
counts = { pebble = 3 }

definitions = {
  ground = { shape = "box", width = 60, height = 2, density = 0, friction = 0.9, restitution = 0, material = "immovable" },
  launcher_base = { shape = "box", sprite = "launcher_post", width = 0.6, height = 2, density = 0, friction = 0.5, restitution = 0, material = "immovable" },
  launcher_arm = { shape = "box", sprite = "launcher_arm", width = 1.6, height = 0.3, density = 0.5, friction = 0.5, restitution = 0 },
  pebble = { shape = "circle", sprite = "pebble_small", radius = 0.35, density = 12, friction = 0.6, restitution = 0.3, bird = true },
  stone_post = { shape = "box", sprite = "post_stone", width = 0.6, height = 2.4, material = "stone" },
  stone_beam = { shape = "box", sprite = "beam_stone", width = 3.2, height = 0.4, material = "stone" },
  stone_cube = { shape = "box", sprite = "cube_stone", width = 0.8, height = 0.8, material = "stone" },
  wood_cube = { shape = "box", sprite = "cube_wood", width = 0.8, height = 0.8, material = "wood" },
  ice_cube = { shape = "box", sprite = "cube_ice", width = 0.8, height = 0.8, material = "ice" },
  gem = { shape = "box", sprite = "gem", width = 0.4, height = 0.4, material = "gem", target = true },
}

world = {
  ground = { name = "ground", definition = "ground", x = 20, y = 1, angle = 0 },
  launcher_base = { name = "launcher_base", definition = "launcher_base", x = 4, y = -1.2, angle = 0 },
  launcher_arm = { name = "launcher_arm", definition = "launcher_arm", x = 4, y = -2.3, angle = 0 },
  pebble1 = { name = "pebble1", definition = "pebble", x = 4, y = -3, angle = 0, owner = 1, startNumber = 1 },
  hut_left = { name = "hut_left", definition = "stone_post", x = 17.8, y = -1.4, angle = 0 },
  hut_right = { name = "hut_right", definition = "stone_post", x = 20.2, y = -1.4, angle = 0 },
  hut_beam = { name = "hut_beam", definition = "stone_beam", x = 19, y = -3, angle = 0 },
  hut_cube = { name = "hut_cube", definition = "stone_cube", x = 19, y = -3.8, angle = 0 },
  hut_gem = { name = "hut_gem", definition = "gem", x = 19, y = -0.4, angle = 0 },
  tower_left = { name = "tower_left", definition = "stone_post", x = 25.8, y = -1.4, angle = 0 },
  tower_right = { name = "tower_right", definition = "stone_post", x = 28.2, y = -1.4, angle = 0 },
  tower_beam = { name = "tower_beam", definition = "stone_beam", x = 27, y = -3, angle = 0 },
  tower_wood = { name = "tower_wood", definition = "wood_cube", x = 26.2, y = -3.8, angle = 0 },
  tower_ice = { name = "tower_ice", definition = "ice_cube", x = 27.8, y = -3.8, angle = 0 },
  tower_gem = { name = "tower_gem", definition = "gem", x = 27, y = -0.4, angle = 0 },
  roof_gem = { name = "roof_gem", definition = "gem", x = 27, y = -3.6, angle = 0 },
}

joints = {
  launcher_pivot = {
    name = "launcher_pivot", type = 3, end1 = "launcher_base", end2 = "launcher_arm", x1 = 0, y1 = -1.1,
    limit = true, lowerLimit = -0.8, upperLimit = 0.4, motor = false,
  },
  pebble_rest = {
    name = "pebble_rest", type = 1, end1 = "launcher_arm", end2 = "pebble1", coordType = 0, frequency = 0,
  },
}

themeSprites = {
  { name = "oak_left", sprite = "theme_tree", x = 10, y = 0, scaleX = 1.4, scaleY = 1.4, angle = 0, layer = 2 },
  { name = "oak_right", sprite = "theme_tree", x = 23, y = 0, scaleX = 0.9, scaleY = 0.9, angle = 0, layer = 2 },
  { name = "bush", sprite = "theme_bush", x = 14, y = 0, scaleX = 1.2, scaleY = 1, angle = 0, layer = 2 },
}
