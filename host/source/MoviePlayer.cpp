/*
 * Stands in for movie playback without showing a picture: present() only records the view and
 * queues endPlayback() on the main run loop, which tells the observers that playback finished and
 * that fullscreen was left. Observers may destroy the player during these calls, so the code
 * watches m_lifeToken through weak pointers and touches no member once it has expired.
 */
#include <host/MoviePlayer.h>
#include <host/RunLoop.h>

#include <algorithm>

namespace host {

namespace {

MoviePlayer* presentedPlayer = nullptr;

bool contains(const std::vector<MoviePlayerObserver*>& observers, MoviePlayerObserver* observer) {
  return std::find(observers.begin(), observers.end(), observer) != observers.end();
}

}  // namespace

MoviePlayer::MoviePlayer(std::string contentPath)
    : m_contentPath(std::move(contentPath)), m_lifeToken(std::make_shared<char>(0)) {}

MoviePlayer::~MoviePlayer() {
  if (presentedPlayer == this) presentedPlayer = nullptr;
}

MoviePlayer* MoviePlayer::presented() {
  return presentedPlayer;
}

void MoviePlayer::addObserver(MoviePlayerObserver* observer, MoviePlayerNotification notification) {
  std::vector<MoviePlayerObserver*>& observers = m_observers[notification];
  if (!contains(observers, observer)) observers.push_back(observer);
}

void MoviePlayer::removeObserver(MoviePlayerObserver* observer, MoviePlayerNotification notification) {
  std::vector<MoviePlayerObserver*>& observers = m_observers[notification];
  observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
}

void MoviePlayer::present(View* view) {
  m_presentingView = view;
  presentedPlayer = this;
  const std::weak_ptr<char> alive = m_lifeToken;
  // Queued rather than called, so present() returns before observers hear of the end. The task may
  // run after the player is gone; the token is tested before this is used.
  RunLoop::main().perform(
      [this, alive] {
        if (!alive.expired()) endPlayback();
      },
      this);
}

void MoviePlayer::dismiss() {
  m_presentingView = nullptr;
  if (presentedPlayer == this) presentedPlayer = nullptr;
}

void MoviePlayer::endPlayback() {
  // The second notification is posted only if the player survived the first.
  if (post(MoviePlayerNotification::PLAYBACK_DID_FINISH)) post(MoviePlayerNotification::DID_EXIT_FULLSCREEN);
}

bool MoviePlayer::post(MoviePlayerNotification notification) {
  const std::weak_ptr<char> alive = m_lifeToken;
  // Observers may register, unregister or destroy the player while they are told.
  const std::vector<MoviePlayerObserver*> observers = m_observers[notification];
  for (MoviePlayerObserver* observer : observers) {
    // Looks in the current list again, because an observer removed by an earlier one may no longer
    // exist. One added meanwhile is not in the copy and waits for the next post.
    if (!contains(m_observers[notification], observer)) continue;
    observer->moviePlayerNotification(*this, notification);
    if (alive.expired()) return false;
  }
  return true;
}

}  // namespace host
