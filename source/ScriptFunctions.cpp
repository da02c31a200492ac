// The order of the scripts' native functions, and the bindings' lists joined in it.

#include <ScriptFunctions.h>

#include <lang/Exception.h>
#include <lang/Format.h>

#include <cstring>

namespace {

// The script function table, in the order the game publishes it. Nothing a script can see depends
// on the order; it is kept as the game has always published its functions.
const char* const TABLE_ORDER[] = {"requestExit",
                                   "print",
                                   "setBGColor",
                                   "createBox",
                                   "createCircle",
                                   "createPolygon",
                                   "createJoint",
                                   "setJointParameters",
                                   "checkJointLimits",
                                   "destroyJoint",
                                   "createThemeSprite",
                                   "removeThemeSprite",
                                   "modifyThemeSprite",
                                   "clearVertices",
                                   "addVertex",
                                   "applyImpulse",
                                   "applyForce",
                                   "setPosition",
                                   "setRotation",
                                   "setVelocity",
                                   "setAngularVelocity",
                                   "setPhysicsSimulationScale",
                                   "setPhysicsEnabled",
                                   "isPhysicsEnabled",
                                   "setTopLeft",
                                   "removeObject",
                                   "setEditing",
                                   "setWorldScale",
                                   "drawRect",
                                   "drawTexturedRect",
                                   "setRenderState",
                                   "loadLevel",
                                   "saveLevel",
                                   "saveLuaFile",
                                   "createDirectory",
                                   "checkDirectory",
                                   "loadLuaFileToObject",
                                   "drawGameNative",
                                   "drawBackgroundNative",
                                   "drawLayer",
                                   "drawParticlesNative",
                                   "setSprite",
                                   "setMaterial",
                                   "setTexture",
                                   "setTheme",
                                   "setSleeping",
                                   "drawLine2D",
                                   "drawRectLines",
                                   "drawForegroundNative",
                                   "setObjectParameter",
                                   "clipText",
                                   "startNewTrajectory",
                                   "addToTrajectory",
                                   "addPuffToTrajectory",
                                   "setLevelLimits",
                                   "goToTaskSwitcherLua",
                                   "setGameOn",
                                   "checkForLuaFile",
                                   "activateLumenUI",
                                   "activateLumenUIAtProfile",
                                   "deactivateLumenUI",
                                   "postHighscore",
                                   "unlockAchievement",
                                   "showLumenSplash",
                                   "isLumenSplashShowing",
                                   "isLumenUIShowing",
                                   "userEnabledLumen",
                                   "avoidLumenBackgroundActivity",
                                   "initGameCenter",
                                   "getLeaderboardScoresForPlayers",
                                   "getLeaderboardScoresForRange",
                                   "showLeaderboards",
                                   "showAchievements",
                                   "showAdvertisement",
                                   "hideAdvertisement",
                                   "showVideoAdvertisement",
                                   "requestVideoAd",
                                   "requestAndShowVideo",
                                   "requestAd",
                                   "stopAds",
                                   "getCurrentLocale",
                                   "logFlurryEvent",
                                   "logFlurryEventWithParam",
                                   "logFlurryEventWithParams",
                                   "addNotificationAfter",
                                   "removeNotification",
                                   "removeAllNotifications",
                                   "setNotificationCallback",
                                   "getAngle",
                                   "getWorldPoint",
                                   "getLocalPoint",
                                   "printGlobals",
                                   "playVideo",
                                   "setMaxTranslation"};

}  // namespace

// Merges the bindings' lists into one list ordered as TABLE_ORDER. Only the head of each list, its
// first function not yet taken, is compared with the wanted name, so every list must already hold
// its functions in the table's relative order. TextBinding's list shows this: clipText comes
// before getCurrentLocale in both. Were the two swapped there, getCurrentLocale would be at the
// head when clipText is wanted, and the join would throw. The lists themselves stay unchanged.
ScriptFunctionList joinInTableOrder(const std::vector<ScriptFunctionList>& lists) {
  ScriptFunctionList table;
  // One cursor per list: how many of its functions are already in the result, which is also the
  // index of its head. An empty list starts out exhausted and never offers a name.
  std::vector<size_t> taken(lists.size(), 0);
  auto offersNext = [&](size_t list, const char* name) {
    // The size test has to come first, since an exhausted list has no element at its cursor. The
    // names are compared by their characters, because equal names from different places need not
    // share a pointer.
    return taken[list] < lists[list].size() && std::strcmp(lists[list][taken[list]].name(), name) == 0;
  };
  for (const char* name : TABLE_ORDER) {
    // When two lists have the same name at their heads, the earlier list supplies it. The later
    // one keeps its copy at the head, which blocks everything behind it, so a duplicate ends in
    // one of the two errors below.
    size_t list = 0;
    while (list < lists.size() && !offersNext(list, name)) ++list;
    // The name reported is the one that was wanted, not always the one at fault. If a list holds a
    // function unknown to the table just before print, that entry never leaves the head and the
    // error names print. The throw also guards the indexing below, where list would be one past
    // the end.
    if (list == lists.size())
      lang::throwError(
          lang::Exception(lang::Format("The script function {0} is next in no binding's list", name)));
    // The old cursor value picks the function and the cursor then moves on, so the list's next
    // function becomes its head for the names that follow.
    table.push_back(lists[list][taken[list]++]);
  }
  // Here every name of the table has been found, so whatever remains is a function the table does
  // not name or a further copy of one it does. Without this pass such a function would be dropped
  // silently and scripts could not call it. Only the first leftover of the first such list is
  // reported.
  for (size_t list = 0; list < lists.size(); ++list) {
    if (taken[list] < lists[list].size())
      lang::throwError(lang::Exception(lang::Format("The script function {0} has no place in the table",
                                                    lists[list][taken[list]].name())));
  }
  // The result now holds one function for each table entry, and each function of each list exactly
  // once.
  return table;
}
