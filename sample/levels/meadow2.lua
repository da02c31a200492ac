-- Topple Town, level 2: a two-storey tower on the meadow, stone posts under a wooden floor and
-- wooden posts under a stone roof beam, with a gem on the ground inside and one on the roof; three
-- pebbles. Units and spacing as in meadow1.lua.
filename = "meadow2.lua"
theme = "meadow"
physicsToWorld = 20
counts = { pebble = 3 }

definitions = {
  ground = { shape = "box", width = 60, height = 2, density = 0, friction = 0.9, restitution = 0, material = "immovable" },
  launcher_base = { shape = "box", sprite = "launcher_post", width = 0.6, height = 2, density = 0, friction = 0.5, restitution = 0, material = "immovable" },
  launcher_arm = { shape = "box", sprite = "launcher_arm", width = 1.6, height = 0.3, density = 0.5, friction = 0.5, restitution = 0 },
  pebble = { shape = "circle", sprite = "pebble_small", radius = 0.35, density = 12, friction = 0.6, restitution = 0.3, bird = true },
  stone_post = { shape = "box", sprite = "post_stone", width = 0.6, height = 2.4, material = "stone" },
  wood_post = { shape = "box", sprite = "post_wood", width = 0.6, height = 2.4, material = "wood" },
  wood_beam = { shape = "box", sprite = "beam_wood", width = 3.2, height = 0.4, material = "wood" },
  stone_beam = { shape = "box", sprite = "beam_stone", width = 3.2, height = 0.4, material = "stone" },
  gem = { shape = "box", sprite = "gem", width = 0.4, height = 0.4, material = "gem", target = true },
}

world = {
  ground = { name = "ground", definition = "ground", x = 20, y = 1, angle = 0 },
  launcher_base = { name = "launcher_base", definition = "launcher_base", x = 4, y = -1.2, angle = 0 },
  launcher_arm = { name = "launcher_arm", definition = "launcher_arm", x = 4, y = -2.3, angle = 0 },
  pebble1 = { name = "pebble1", definition = "pebble", x = 4, y = -3, angle = 0, owner = 1, startNumber = 1 },
  base_left = { name = "base_left", definition = "stone_post", x = 22.8, y = -1.4, angle = 0 },
  base_right = { name = "base_right", definition = "stone_post", x = 25.2, y = -1.4, angle = 0 },
  floor = { name = "floor", definition = "wood_beam", x = 24, y = -3, angle = 0 },
  upper_left = { name = "upper_left", definition = "wood_post", x = 23, y = -4.6, angle = 0 },
  upper_right = { name = "upper_right", definition = "wood_post", x = 25, y = -4.6, angle = 0 },
  top = { name = "top", definition = "stone_beam", x = 24, y = -6.2, angle = 0 },
  gem_low = { name = "gem_low", definition = "gem", x = 24, y = -0.4, angle = 0 },
  gem_top = { name = "gem_top", definition = "gem", x = 24, y = -6.8, angle = 0 },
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
  { name = "oak", sprite = "theme_tree", x = 12, y = 0, scaleX = 1.2, scaleY = 1.2, angle = 0, layer = 2 },
  { name = "bush_left", sprite = "theme_bush", x = 7, y = 0, scaleX = 1, scaleY = 1, angle = 0, layer = 2 },
  { name = "bush_right", sprite = "theme_bush", x = 28, y = 0, scaleX = 1.4, scaleY = 1.1, angle = 0, layer = 2 },
}
