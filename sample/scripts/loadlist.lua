-- Level order and the assets each screen needs, read into the game's global table.
levelOrder = { "level_1_1", "level_1_2", "level_1_3" }
-- Every level there is: once the game service's boards arrive, their best scores make the total.
levelOrder_allLevels = levelOrder

-- The level file each level of levelOrder loads, and the text that names it.
levels = {
  level_1_1 = { file = "levels/meadow1", title = "LEVEL_1_1" },
  level_1_2 = { file = "levels/meadow2", title = "LEVEL_1_2" },
  level_1_3 = { file = "levels/meadow3", title = "LEVEL_1_3" },
}

loadList = {
  title = {
    spriteSheets = { "sprites" },
    fonts = { "title", "small" },
    sounds = { "tap", "chord", "whoosh", "crack", "win", "lose" },
  },
}
