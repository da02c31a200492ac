-- Particle systems, by name: the sprites a particle shows and how it moves and fades.
particles = {
  splinters = {
    sheet = "sprites",
    sprites = { "pip" },
    gravityX = 0, gravityY = 240,
    minVel = -80, maxVel = 80,
    minAngleVel = -6, maxAngleVel = 6,
    minScaleBegin = 0.8, maxScaleBegin = 1.2,
    minScaleEnd = 0.2, maxScaleEnd = 0.4,
    lifeTime = 0.8,
    randomizeBirthPosition = true,
  },
}
