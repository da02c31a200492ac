/*
 * Makes the client's parts on demand and takes them down in a fixed order. The constructor gives
 * each slot a maker and, where a part needs one, a callback for its end; the accessors reach a
 * part through its slot's get(). Makers pass on slots rather than finished parts, so that parts
 * can refer to one another in a circle. The parts are tied together by m_links, which installParts
 * fills before the session is made, and by m_life, which ends first when the client goes.
 */
#include "LumenClient.h"

#include "LMAsyncPostManager.h"
#include "LMDataStore.h"
#include "LMFetchManager.h"
#include "LMLoginHandler.h"
#include "LMPostingBuffers.h"
#include "LMPrivateSession.h"
#include "LMPullTabSessionLink.h"
#include "LMScreens.h"
#include "LMSessionFacebook.h"
#include "LMSessionForms.h"
#include "LMSessionLinks.h"
#include "LMSessionPullTab.h"
#include "LMSessionTwitter.h"
#include "LMSkinnedView.h"
#include "LMTheming.h"
#include "LumenAchievements.h"
#include "LumenLeaderboards.h"
#include "LumenPlayer.h"
#include "LumenVirtualGoods.h"

#include <memory>
#include <utility>

// Not make_unique: the parts' constructors are the client's alone.
template <typename Part, typename... Collaborators>
std::unique_ptr<Part> LumenClient::make(Collaborators&&... collaborators) {
  return std::unique_ptr<Part>(new Part(std::forward<Collaborators>(collaborators)...));
}

// Serves a part whose constructor takes nothing, here the data store; the lambdas of the other
// slots capture this to reach their collaborators.
template <typename Part>
typename LMClientPart<Part>::Maker LumenClient::maker() {
  return [] { return make<Part>(); };
}

LMReaderParts LumenClient::readerParts() {
  return {m_session, m_fetchManager, m_links};
}

LMBufferParts LumenClient::bufferParts() {
  return {m_dataStore, m_session, m_links};
}

// The player's link carries what a change of player or a new record means for the social parts.
std::unique_ptr<LumenPlayerLink> LumenClient::makePlayerLink() {
  std::unique_ptr<LumenPlayerLink> link = make<LumenPlayerLink>(m_player, m_links);
  // The next player starts without this one's Facebook: the token and the log-in host's cookies
  // leave the device, the page stays as it is and Facebook itself is not told.
  link->onFacebookLogoutOnClientOnly = [this] { sessionFacebook().facebookLogout(false, true); };
  // Both callbacks look their part up when they run, so making the link makes neither the Facebook
  // nor the Twitter part.
  link->onTwitterSyncClientToken = [this](const std::string& token, const std::string& secret) {
    sessionTwitter().twitterSyncClientTokenWithServerToken(token, secret);
  };
  return link;
}

// Each part is handed the parts it works with as it is made, as handles: a part made later in this
// order is made at its first use.
LumenClient::LumenClient(LMClientSettings settings)
    : m_settings(std::move(settings)),
      m_dataStore(m_life, maker<LMDataStore>(), [](LMDataStore& store) { store.writeToFile(); }),
      m_fetchManager(
          m_life, [this] { return make<LMFetchManager>(m_settings, m_links, true); },
          [](LMFetchManager& manager) { manager.retire(); }),
      m_theming(m_life, [this] { return make<LMTheming>(m_links); }),
      m_loginHandler(m_life, [this] { return make<LMLoginHandler>(m_links, m_dataStore, m_session); }),
      m_scorePosting(m_life, [this] { return make<LMPostingBuffers>(bufferParts()); }),
      m_playerLink(m_life, [this] { return makePlayerLink(); }),
      m_sessionFacebook(m_life, [this] { return make<LMSessionFacebook>(m_settings, m_dataStore); }),
      m_sessionTwitter(m_life, [this] { return make<LMSessionTwitter>(m_settings, m_session); }),
      m_sessionForms(m_life, [this] { return make<LMSessionForms>(m_dataStore, m_session); }),
      m_sessionPullTab(m_life,
                       [this] {
                         return make<LMSessionPullTab>(m_links, m_session, m_loginHandler, m_sessionFacebook,
                                                       m_sessionTwitter);
                       }),
      m_session(
          m_life, [this] { return make<LMPrivateSession>(m_settings, m_links, m_dataStore, m_loginHandler); },
          // The overlay goes first, while the social parts whose delegate it may be are still there;
          // the Twitter object shows its dialogs for the session it was made with.
          [this](LMPrivateSession&) {
            m_sessionPullTab.release();
            m_sessionTwitter.release();
            m_sessionFacebook.release();
          }),
      m_player(m_life,
               [this] {
                 // get() makes the link before the player's constructor runs. makePlayerLink hands
                 // it m_player as a slot, which ends the circle: fetching the player there would
                 // come back to this maker before it had returned.
                 return make<LumenPlayer>(readerParts(), m_loginHandler, m_virtualGoods, m_playerLink.get());
               }),
      m_achievements(m_life, [this] { return make<LumenAchievements>(readerParts()); }),
      m_leaderboards(m_life, [this] { return make<LumenLeaderboards>(readerParts()); }),
      m_virtualGoods(m_life, [this] { return make<LumenVirtualGoods>(m_player, m_dataStore); }),
      m_screens(
          m_life, [this] { return std::unique_ptr<LMScreens>(new LMScreens(*this)); },
          [this](LMScreens& screens) {
            if (m_links.screens == &screens) m_links.screens = nullptr;
          }) {}

LumenClient::~LumenClient() {
  // The body runs before the members are destroyed, so making has stopped when m_screens, declared
  // last, goes. Left to itself, m_life, declared first, would be destroyed only after every part.
  m_life.end();
}

void LumenClient::installParts() {
  const LMSessionLinks& installed = m_links;
  if (!installed.themeManager) theming().installInSession();
  if (!installed.fetchManager) fetchManager().installInSession();
  if (!installed.makePostManager) LMAsyncPostManager::installInSession(m_links);
  if (!installed.scorePosting) m_scorePosting.get().installInSession();
  if (!installed.player) playerLink().installInSession();
  if (!installed.screens) screens().installInSession();
  if (!installed.makePullTab) LMPullTabSessionLink::installInSession(*this);
  LMSkinnedView::installImageDecoder(m_links.imageDecoding);
}

LMScreenParts::MadeSocialParts LumenClient::madeSocialParts() {
  // The watch is checked before any member is touched, as the function may outlive the client.
  // m_socialPartsAlive is declared after the social slots and so is destroyed before them: a call
  // during their destruction already gets the empty answer.
  return [this, watch = m_socialPartsAlive.watch()]() -> SocialParts {
    if (!watch.alive()) return {};
    return {m_sessionFacebook.existing(), m_sessionTwitter.existing()};
  };
}

LMDataStore& LumenClient::dataStore() {
  return m_dataStore.get();
}

LMFetchManager& LumenClient::fetchManager() {
  return m_fetchManager.get();
}

LMFetchManager& LumenClient::fetchManagerWithClearDataOnStart() {
  // This maker counts only while the part is not made. installParts makes the fetch manager the
  // ordinary way when its link is empty, so a caller who wants the cache file left unread must
  // come first.
  return m_fetchManager.get([this] { return make<LMFetchManager>(m_settings, m_links, false); });
}

LMTheming& LumenClient::theming() {
  return m_theming.get();
}

LMLoginHandler& LumenClient::loginHandler() {
  return m_loginHandler.get();
}

LMPrivateSession& LumenClient::session() {
  return m_session.get();
}

// Do not keep this reference past the session: the end callback of m_session releases the
// Facebook, Twitter and pull tab parts.
LMSessionFacebook& LumenClient::sessionFacebook() {
  return m_sessionFacebook.get();
}

LMSessionTwitter& LumenClient::sessionTwitter() {
  return m_sessionTwitter.get();
}

LMSessionForms& LumenClient::sessionForms() {
  return m_sessionForms.get();
}

LMSessionPullTab& LumenClient::sessionPullTab() {
  return m_sessionPullTab.get();
}

LumenPlayer& LumenClient::player() {
  return m_player.get();
}

LumenPlayerLink& LumenClient::playerLink() {
  return m_playerLink.get();
}

LumenAchievements& LumenClient::achievements() {
  return m_achievements.get();
}

LumenLeaderboards& LumenClient::leaderboards() {
  return m_leaderboards.get();
}

LumenVirtualGoods& LumenClient::virtualGoods() {
  return m_virtualGoods.get();
}

LMScreens& LumenClient::screens() {
  return m_screens.get();
}
