#ifndef HOST_UI_GAMECENTERVIEWCONTROLLERS_H
#define HOST_UI_GAMECENTERVIEWCONTROLLERS_H

// Stand-ins for the game service's leaderboard and achievement screens: a titled screen (the
// leaderboard's names its category) with a "Done" button; "Done" tells the delegate the screen
// finished. done() is that press for tests and callers without a pointer. What they cannot do:
// show scores, achievements or players (the game service's stand-in, GameKit, holds those).

#include <host/ui/ViewController.h>

#include <string>

namespace host::ui {

class LeaderboardViewController;
class AchievementViewController;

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
  LeaderboardViewControllerDelegate* leaderboardDelegate() const { return m_delegate; }
  void setLeaderboardDelegate(LeaderboardViewControllerDelegate* delegate) { m_delegate = delegate; }

  // The press of "Done".
  void done();
  void loadView() override;

 private:
  std::string m_category;
  LeaderboardViewControllerDelegate* m_delegate = nullptr;
};

class AchievementViewController : public ViewController {
 public:
  AchievementViewControllerDelegate* achievementDelegate() const { return m_delegate; }
  void setAchievementDelegate(AchievementViewControllerDelegate* delegate) { m_delegate = delegate; }

  // The press of "Done".
  void done();
  void loadView() override;

 private:
  AchievementViewControllerDelegate* m_delegate = nullptr;
};

}  // namespace host::ui

#endif
