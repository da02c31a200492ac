/*
 * Shows a sheet for leaderboards or achievements over the application frame. Its "Done" callback
 * runs done(), which only tells the delegate, if there is one; nothing here takes the sheet down.
 */
#include "StandInSheet.h"

#include <host/Screen.h>
#include <host/ui/GameCenterViewControllers.h>

namespace host::ui {

void LeaderboardViewController::done() {
  if (m_delegate) m_delegate->leaderboardViewControllerDidFinish(*this);
}

void LeaderboardViewController::loadView() {
  // An empty category gives the plain title.
  const std::string title = m_category.empty() ? "Leaderboards" : "Leaderboard: " + m_category;
  setView(make<StandInSheet>(Screen::main().applicationFrame(), title, "Done", [this] { done(); }));
}

void AchievementViewController::done() {
  if (m_delegate) m_delegate->achievementViewControllerDidFinish(*this);
}

void AchievementViewController::loadView() {
  setView(make<StandInSheet>(Screen::main().applicationFrame(), "Achievements", "Done", [this] { done(); }));
}

}  // namespace host::ui
