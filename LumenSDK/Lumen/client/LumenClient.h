#ifndef LUMENCLIENT_H
#define LUMENCLIENT_H

#include "LMClientPart.h"
#include "LMClientSettings.h"
#include "LMScreenParts.h"
#include "LMSessionLinks.h"

#include <host/LifeToken.h>

#include <memory>

class LMDataStore;
class LMFetchManager;
class LMLoginHandler;
class LMPostingBuffers;
class LMPrivateSession;
class LMScreens;
class LMSessionFacebook;
class LMSessionForms;
class LMSessionPullTab;
class LMSessionTwitter;
struct LMBufferParts;
struct LMReaderParts;
class LMTheming;
class LumenAchievements;
class LumenLeaderboards;
class LumenPlayer;
class LumenPlayerLink;
class LumenVirtualGoods;

// The social-network client as one object: it owns every part of the client (the session with
// its post queue and Game Center, the data store, the log-in handler, the fetch manager, the score
// posting buffers, the theme, the screens, the public readers and the player's link) and the links
// through which the session drives the parts above it. Each part is made on first use and goes
// with the client; the public facade (LumenSession and each part's sharedInstance) reaches the
// running client's parts; the screens are handed the client's parts they work with. The client is
// made with its settings and hands them to the parts that need them. One client runs at a time:
// the game's glue makes it, a test its own.
class LumenClient final : public LMScreenParts {
 public:
  explicit LumenClient(LMClientSettings settings = LMClientSettings());
  // The parts go in the reverse order of their making below: the screens first, the data store
  // (which writes its file) and the links last. From its start no part is made any more, so a
  // part that reaches one that has gone finds none (LMClientLife).
  ~LumenClient();
  LumenClient(const LumenClient&) = delete;
  LumenClient& operator=(const LumenClient&) = delete;

  // Installs the client's own parts in the session where none is installed yet (a test's
  // stand-in stays); call before the session is made.
  void installParts();

  // The settings the client was made with, for its whole life.
  const LMClientSettings& settings() const override { return m_settings; }
  // The links through which the session drives the parts above it, for the client's whole life.
  LMSessionLinks& sessionLinks() override { return m_links; }
  MadeSocialParts madeSocialParts() override;
  // Each part, made on first use.
  LMDataStore& dataStore() override;
  LMFetchManager& fetchManager();
  // The fetch manager, made without reading the cache file when it is not made yet.
  LMFetchManager& fetchManagerWithClearDataOnStart();
  LMTheming& theming() override;
  LMLoginHandler& loginHandler() override;
  LMPrivateSession& session() override;
  // The parts that do the session's work, made with the session's collaborators.
  LMSessionFacebook& sessionFacebook() override;
  LMSessionTwitter& sessionTwitter() override;
  LMSessionForms& sessionForms() override;
  LMSessionPullTab& sessionPullTab();
  LumenPlayer& player();
  LumenPlayerLink& playerLink();
  LumenAchievements& achievements();
  LumenLeaderboards& leaderboards();
  LumenVirtualGoods& virtualGoods();
  LMScreens& screens();
  // What a posting buffer is handed: the client's buffers get it, and so may a test's own.
  LMBufferParts bufferParts();

 private:
  template <typename Part, typename... Collaborators>
  static std::unique_ptr<Part> make(Collaborators&&... collaborators);
  template <typename Part>
  static typename LMClientPart<Part>::Maker maker();
  // What each public reader is handed.
  LMReaderParts readerParts();
  std::unique_ptr<LumenPlayerLink> makePlayerLink();

  // First made and last gone: every part may keep a reference.
  LMClientLife m_life;
  const LMClientSettings m_settings;
  LMSessionLinks m_links;
  LMClientPart<LMDataStore> m_dataStore;
  LMClientPart<LMFetchManager> m_fetchManager;
  LMClientPart<LMTheming> m_theming;
  LMClientPart<LMLoginHandler> m_loginHandler;
  LMClientPart<LMPostingBuffers> m_scorePosting;
  LMClientPart<LumenPlayerLink> m_playerLink;
  // The session's parts; those with state go with the session (its end releases them).
  LMClientPart<LMSessionFacebook> m_sessionFacebook;
  LMClientPart<LMSessionTwitter> m_sessionTwitter;
  LMClientPart<LMSessionForms> m_sessionForms;
  LMClientPart<LMSessionPullTab> m_sessionPullTab;
  // Held while the social parts' slots are: what madeSocialParts hands out answers none once they
  // have gone.
  host::LifeToken m_socialPartsAlive;
  LMClientPart<LMPrivateSession> m_session;
  LMClientPart<LumenPlayer> m_player;
  LMClientPart<LumenAchievements> m_achievements;
  LMClientPart<LumenLeaderboards> m_leaderboards;
  LMClientPart<LumenVirtualGoods> m_virtualGoods;
  LMClientPart<LMScreens> m_screens;
};

#endif
