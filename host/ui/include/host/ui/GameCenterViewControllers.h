#ifndef HOST_UI_GAMECENTERVIEWCONTROLLERS_H
#define HOST_UI_GAMECENTERVIEWCONTROLLERS_H

// The game service's leaderboard and achievement screens: a titled screen with a "Done" button
// over a scrolling list of what the service holds (GameKit fills them in). The leaderboards show
// each category's title, its ranked scores with the local player's own marked and the player's
// best; a chosen category that the list holds shows its board alone. The achievements show each
// one's title, description, and whether it is earned or how far along it is. "Done" tells the
// delegate the screen finished; done() is that press for tests and callers without a pointer.

#include <host/ui/ViewController.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host::ui {

class LeaderboardViewController;
class AchievementViewController;

struct LeaderboardScore {
  int rank = 0;
  std::string alias;
  int64_t value = 0;
  bool isLocalPlayer = false;
};

struct LeaderboardCategory {
  std::string identifier;
  std::string title;
  std::vector<LeaderboardScore> scores;  // by rank
  std::optional<LeaderboardScore> localPlayerBest;
};

struct AchievementEntry {
  std::string title;
  std::string description;
  double percentComplete = 0;
  bool completed = false;
};

// Not owned by the screens.
class LeaderboardViewControllerDelegate {
 public:
  virtual ~LeaderboardViewControllerDelegate() = default;
  virtual void leaderboardViewControllerDidFinish(LeaderboardViewController&) = 0;
};

class AchievementViewControllerDelegate {
 public:
  virtual ~AchievementViewControllerDelegate() = default;
  virtual void achievementViewControllerDidFinish(AchievementViewController&) = 0;
};

class LeaderboardViewController : public ViewController {
 public:
  const std::string& category() const { return m_category; }
  void setCategory(std::string category) { m_category = std::move(category); }
  // What the screen lists; set before it is shown.
  void setCategories(std::vector<LeaderboardCategory> categories) { m_categories = std::move(categories); }
  // The boards shown: the chosen category's alone when it is among them, else every one.
  std::vector<LeaderboardCategory> shownCategories() const;
  LeaderboardViewControllerDelegate* leaderboardDelegate() const { return m_delegate; }
  void setLeaderboardDelegate(LeaderboardViewControllerDelegate* delegate) { m_delegate = delegate; }

  // The press of "Done".
  void done();
  void cancelPresentation() override { done(); }
  void loadView() override;

 private:
  std::string m_category;
  std::vector<LeaderboardCategory> m_categories;
  LeaderboardViewControllerDelegate* m_delegate = nullptr;

  // The board of the chosen category; null when none is chosen or the list lacks it.
  const LeaderboardCategory* chosenCategory() const;
};

class AchievementViewController : public ViewController {
 public:
  AchievementViewControllerDelegate* achievementDelegate() const { return m_delegate; }
  void setAchievementDelegate(AchievementViewControllerDelegate* delegate) { m_delegate = delegate; }
  // What the screen lists; set before it is shown.
  void setAchievements(std::vector<AchievementEntry> achievements) {
    m_achievements = std::move(achievements);
  }
  const std::vector<AchievementEntry>& achievements() const { return m_achievements; }

  // The press of "Done".
  void done();
  void cancelPresentation() override { done(); }
  void loadView() override;

 private:
  std::vector<AchievementEntry> m_achievements;
  AchievementViewControllerDelegate* m_delegate = nullptr;
};

}  // namespace host::ui

#endif
