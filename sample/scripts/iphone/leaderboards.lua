-- Leaderboards of the game: the board that takes each score, and the title it shows.
total = { id = "toppletown.total", title = "TOTAL SCORE" }
level_1_1 = { id = "toppletown.level_1_1", title = "HILLSIDE 1" }
level_1_2 = { id = "toppletown.level_1_2", title = "HILLSIDE 2" }
level_1_3 = { id = "toppletown.level_1_3", title = "HILLSIDE 3" }
