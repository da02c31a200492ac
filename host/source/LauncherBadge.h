#ifndef HOST_SOURCE_LAUNCHERBADGE_H
#define HOST_SOURCE_LAUNCHERBADGE_H

// The application's badge on the desktop's launchers (docks, task bars), private to host's core:
// by their convention, the signal com.canonical.Unity.LauncherEntry.Update on the session bus for
// the desktop entry application://<application name>.desktop. A launcher shows the badge of the
// entry it matches with the window (an installed game's own, ve-game.desktop: cmake/VeInstall.cmake),
// and forgets it when the program ends. Without a session bus the badge is not shown, which is
// logged once.

namespace host {

// Shows count on the badge; 0 hides it.
void showLauncherBadge(int count);

}  // namespace host

#endif
