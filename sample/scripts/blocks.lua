-- Block materials: the damage a block takes before it breaks (strength), the part of every
-- hit it shrugs off (defence), its surface for the physics, and the sprite that shows it.
materials = {
  wood = {
    strength = 60, defence = 5, density = 0.6, friction = 0.7, restitution = 0.2, sprite = "block_wood",
  },
  stone = {
    strength = 140, defence = 20, density = 2.4, friction = 0.9, restitution = 0.05, sprite = "block_stone",
  },
  ice = {
    strength = 30, defence = 0, density = 0.9, friction = 0.1, restitution = 0.3, sprite = "block_ice",
  },
}

-- How hard each kind of projectile hits each material, and how much of its speed it keeps
-- when it breaks through.
damageFactors = {
  pebble = {
    damageMultiplier = { wood = 1.0, stone = 0.6, ice = 1.6 },
    velocityMultiplier = { wood = 0.7, stone = 0.4, ice = 0.9 },
  },
}

-- Scenery: clear colour, ground colour and the layers drawn behind and in front of a level.
themes = {
  meadow = {
    color = { r = 40, g = 110, b = 200 },
    groundColor = { r = 70, g = 170, b = 60 },
    bgLayers = {},
    fgLayers = {},
  },
}
