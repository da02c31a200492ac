# Dependencies: Debian's packages, and the two that scripts/setup-deps builds into deps/.

find_package(Threads REQUIRED)

# Lua 5.1 compiled as C++ with float numbers.
add_library(lua51f STATIC IMPORTED GLOBAL)
set_target_properties(lua51f PROPERTIES
  IMPORTED_LOCATION "${VE_DEPS_PREFIX}/lib/liblua51f.a"
  INTERFACE_INCLUDE_DIRECTORIES "${VE_DEPS_PREFIX}/include/lua"
  INTERFACE_COMPILE_DEFINITIONS "LUA_USE_POSIX"
  INTERFACE_LINK_LIBRARIES "m;dl")
set(VE_LUA_EXECUTABLE "${VE_DEPS_PREFIX}/bin/lua")
set(VE_LUAC_EXECUTABLE "${VE_DEPS_PREFIX}/bin/luac")

# Box2D with the game's settings; its exported config does not carry the user-settings define.
find_package(box2d REQUIRED CONFIG PATHS "${VE_DEPS_PREFIX}" NO_DEFAULT_PATH)
set_property(TARGET box2d::box2d APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS B2_USER_SETTINGS)
