-- Scores a level needs for one, two and three stars, by level name. Every gem broken is worth
-- 3000 and every pebble left at the end 5000, damage adds a little: one star for breaking every
-- gem, two with a pebble to spare, three with two.
level_1_1 = { 3000, 8000, 13000 }
level_1_2 = { 6000, 11000, 16000 }
level_1_3 = { 9000, 14000, 19000 }
