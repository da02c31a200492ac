-- Particle systems, by name: the sheet and sprites a particle shows, how fast it flies, turns and
-- grows, how long it lives and how gravity pulls it (level units, y down). Systems whose
-- animation is "lifeTime" show their sprites in order over each particle's life.

-- Bursts where a block is hit, one per material; dust where anything lands hard.
particles = {
  wood_splinters = {
    sheet = "sprites",
    sprites = { "splinter_1", "splinter_2", "splinter_3" },
    animation = "lifeTime",
    gravityX = 0, gravityY = 300,
    minVel = -90, maxVel = 90,
    minAngleVel = -8, maxAngleVel = 8,
    minScaleBegin = 0.9, maxScaleBegin = 1.3,
    minScaleEnd = 0.6, maxScaleEnd = 0.8,
    lifeTime = 0.9,
    randomizeBirthPosition = true,
  },
  stone_chips = {
    sheet = "sprites",
    sprites = { "chip_1", "chip_2" },
    gravityX = 0, gravityY = 360,
    minVel = -70, maxVel = 70,
    minAngleVel = -5, maxAngleVel = 5,
    minScaleBegin = 0.8, maxScaleBegin = 1.2,
    minScaleEnd = 0.5, maxScaleEnd = 0.7,
    lifeTime = 0.8,
    randomizeBirthPosition = true,
  },
  ice_shards = {
    sheet = "sprites",
    sprites = { "shard_1", "shard_2" },
    gravityX = 0, gravityY = 280,
    minVel = -110, maxVel = 110,
    minAngleVel = -10, maxAngleVel = 10,
    minScaleBegin = 0.8, maxScaleBegin = 1.2,
    minScaleEnd = 0.3, maxScaleEnd = 0.5,
    lifeTime = 0.7,
    randomizeBirthPosition = true,
  },
  dust_puff = {
    sheet = "sprites",
    sprites = { "dust_1", "dust_2", "dust_3", "dust_4" },
    animation = "lifeTime",
    gravityX = 0, gravityY = -20,
    minVel = -25, maxVel = 25,
    minAngleVel = -1, maxAngleVel = 1,
    minScaleBegin = 0.7, maxScaleBegin = 1.0,
    minScaleEnd = 1.1, maxScaleEnd = 1.5,
    lifeTime = 0.8,
    randomizeBirthPosition = true,
  },

  -- Puffs of smoke the pebble leaves along its flight: they drift up and spread.
  trail_smoke = {
    sheet = "sprites",
    sprites = { "smoke_1", "smoke_2", "smoke_3" },
    animation = "lifeTime",
    gravityX = 0, gravityY = -30,
    minVel = -8, maxVel = 8,
    minAngleVel = 0, maxAngleVel = 0,
    minScaleBegin = 0.8, maxScaleBegin = 1.0,
    minScaleEnd = 1.2, maxScaleEnd = 1.6,
    lifeTime = 0.6,
    randomizeBirthPosition = false,
    angleMinEmitter = 0, angleMaxEmitter = 0,
  },
}
