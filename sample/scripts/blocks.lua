-- Block materials: the damage a block takes before it breaks (strength), the part of every
-- hit it shrugs off (defence), its surface for the physics, the sprite that shows it on the
-- title screen and the particle system (particles.lua) it throws when hit or broken.
materials = {
  wood = {
    strength = 10, defence = 0.5, density = 0.6, friction = 0.7, restitution = 0.2, sprite = "block_wood",
    particles = "wood_splinters",
  },
  stone = {
    strength = 25, defence = 2, density = 2.4, friction = 0.9, restitution = 0.05, sprite = "block_stone",
    particles = "stone_chips",
  },
  ice = {
    strength = 5, defence = 0, density = 0.9, friction = 0.1, restitution = 0.3, sprite = "block_ice",
    particles = "ice_shards",
  },
  -- The gems a level is won by breaking: brittle, so that a falling beam is enough.
  gem = {
    strength = 2, defence = 0, density = 1.0, friction = 0.6, restitution = 0.1, sprite = "gem",
    particles = "ice_shards",
  },
}

-- How hard each kind of projectile hits each material, and how much of its speed it keeps
-- when it breaks through.
damageFactors = {
  pebble = {
    damageMultiplier = { wood = 1.0, stone = 0.6, ice = 1.6, gem = 2.0 },
    velocityMultiplier = { wood = 0.7, stone = 0.4, ice = 0.9, gem = 0.95 },
  },
}

-- Scenery: the clear colour (the sky), the colour filled below the first foreground layer (the
-- soil), and the layers drawn behind and in front of a level. A layer entry lists its name, its
-- sprite, its parallax (how far it moves with the view: 0 stands still, 1 moves with the level),
-- its scale and, for background layers, whether it is tiled across the view.
themes = {
  meadow = {
    color = { r = 120, g = 180, b = 235 },
    groundColor = { r = 112, g = 80, b = 48 },
    bgLayers = {
      { "clouds", "theme_clouds", 0.1, 1.6, true },
      { "far_hills", "theme_far_hills", 0.3, 1.5, true },
      { "near_hills", "theme_near_hills", 0.6, 1.0, true },
    },
    fgLayers = {
      { "grass_edge", "theme_grass_edge", 1.0, 1.0 },
    },
  },
}
