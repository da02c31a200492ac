#ifndef WORLDLOCK_H
#define WORLDLOCK_H

#include <LevelWorld.h>

#include <lang/Format.h>
#include <lua/LuaException.h>

// Box2D ignores these calls on a locked world, or leaves records pointing at freed bodies: a
// collision callback that asks for them gets a script error instead.
inline void checkWorldUnlocked(const LevelWorld& world, const char* operation) {
  if (world.isLocked())
    lang::throwError(lua::LuaException(lang::Format(
        "{0} is not allowed while the physics world steps (from a collision callback)", operation)));
}

#endif
