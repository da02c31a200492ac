-- Scores a level needs for one, two and three stars, by level name.
level_1_1 = { 8000, 14000, 20000 }
level_1_2 = { 10000, 18000, 26000 }
level_1_3 = { 12000, 22000, 32000 }
