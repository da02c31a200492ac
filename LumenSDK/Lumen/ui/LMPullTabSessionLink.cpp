/*
 * Sets the factory through which a session gets its pull-in overlays, and reports an overlay's end
 * to the requester at most once.
 */
#include "LMPullTabSessionLink.h"

#include "LMPrivateSession.h"

#include <host/ui/Window.h>

void LMPullTabSessionLink::installInSession(LMScreenParts& parts) {
  // Holds parts by reference, so parts must outlive the stored factory.
  parts.sessionLinks().makePullTab = [&parts](LMPullTabRequest request) -> std::unique_ptr<LMPullTabLink> {
    return std::make_unique<LMPullTabSessionLink>(parts, std::move(request));
  };
}

LMPullTabSessionLink::LMPullTabSessionLink(LMScreenParts& parts, LMPullTabRequest request)
    : m_deactivated(std::move(request.deactivated)),
      m_controller(host::ui::make<LMPullTabViewController>(
          parts, this, request.landscapeSkin, request.portraitSkin, host::ui::Window::main(),
          request.screenEdge, request.state, request.launchUrl, std::move(request.frameData))) {}

// Once only: an overlay taken away at once while it was sliding out ends its slide later.
void LMPullTabSessionLink::onPullTabViewControllerDeactivated() {
  // Moved into a local first, so the callback survives even if it destroys this link.
  if (std::function<void()> deactivated = std::exchange(m_deactivated, nullptr)) deactivated();
}
