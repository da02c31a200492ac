-- Level order and the assets each screen needs, read into the game's global table.
levelOrder = { "level_1_1", "level_1_2", "level_1_3" }

loadList = {
  title = {
    spriteSheets = { "sprites" },
    fonts = { "title", "small" },
    sounds = { "tap", "chord" },
  },
}
