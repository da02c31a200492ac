// The native functions GameLua publishes to the game's scripts, in the order its constructor
// registers them.

#pragma once

#include <algorithm>
#include <array>
#include <cstring>

namespace gametest {

// Position matters as much as spelling: ScriptFunctionTableTest compares the game's joined list
// with this one element by element, and its refusal cases expect requestExit to come first. A new
// name goes where its function is registered, and the size grows with it: one name too many does
// not compile, while a size too large leaves null pointers at the end, from which the tests would
// build strings. Each name also needs a call in the sample's Lua files or inside a string literal
// of a test's .cpp file. Names are pasted unescaped into a regular expression there, so they must
// stay plain identifiers.
inline constexpr std::array<const char*, 94> SCRIPT_FUNCTIONS = {"requestExit",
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

// The social-network client's glue publishes these; GameLua leaves them out until it is built.
inline constexpr std::array<const char*, 8> UNPUBLISHED_SCRIPT_FUNCTIONS = {
    "activateLumenUI",      "activateLumenUIAtProfile", "deactivateLumenUI", "showLumenSplash",
    "isLumenSplashShowing", "isLumenUIShowing",         "userEnabledLumen",  "avoidLumenBackgroundActivity"};

// Answers by exclusion: a name counts as published unless it stands in
// UNPUBLISHED_SCRIPT_FUNCTIONS. SCRIPT_FUNCTIONS is not consulted, so a name that is in neither
// list, such as noSuchFunction, also gives true; callers should pass names taken from the table.
// The eight excluded names stand in the table too, where they keep their places in the order, so
// filtering the 94 entries through this function leaves 86. When one of the eight becomes
// published, removing it from the exclusion list and lowering that array's size is enough to
// change the answer here.
inline bool isPublished(const char* function) {
  // The text is compared, not the pointers, because equal literals in the two arrays need not
  // share an address. The match is exact and case-sensitive: showLumenSplash equals the fourth
  // entry, so the search ends there with false, while print differs from all eight and gives true.
  // An emptied exclusion list would give true for every name, as none_of does on an empty range.
  // Neither side may be null, since strcmp reads both strings: the argument must be a terminated
  // string, and the exclusion array's size must match its number of names, or its last entries
  // would be null.
  return std::none_of(
      UNPUBLISHED_SCRIPT_FUNCTIONS.begin(), UNPUBLISHED_SCRIPT_FUNCTIONS.end(),
      [function](const char* unpublished) { return std::strcmp(function, unpublished) == 0; });
}

}  // namespace gametest
