-- Achievements, read into the game's global table: the id each one is reported under, and
-- the goal that unlocks it.
achievements = {
  firstTower = { id = "toppletown_first_tower", goal = "Topple your first tower" },
  allStars = { id = "toppletown_all_stars", goal = "Earn three stars on every hillside level" },
  busyFinger = { id = "toppletown_busy_finger", goal = "Tap the title screen 50 times", taps = 50 },
}
