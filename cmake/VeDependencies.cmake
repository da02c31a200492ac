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

# OpenGL ES 1.1 and EGL from Mesa: the renderer's back end and its offscreen test surfaces.
find_package(PkgConfig REQUIRED)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET GLOBAL egl)
pkg_check_modules(GLESV1_CM REQUIRED IMPORTED_TARGET GLOBAL glesv1_cm)

# libpng (with zlib) for the PNG image reader.
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)

# OpenAL Soft (the sound output) and libmpg123 (MP3 sounds decoded while mixing).
find_package(PkgConfig REQUIRED)
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET GLOBAL openal)
# ALSA, under OpenAL Soft: only to keep its error printing quiet when there is no sound card.
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET GLOBAL alsa)
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET GLOBAL libmpg123)
# Full-screen movies: demultiplexing, decoding, picture conversion and resampling.
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET GLOBAL libavformat libavcodec libswscale libswresample libavutil)
# The camera: its capture devices through FFmpeg's input devices.
pkg_check_modules(AVDEVICE REQUIRED IMPORTED_TARGET GLOBAL libavdevice)

# libarchive (7z archives) and minizip (zip archives) for the archive reader; zlib is above.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET GLOBAL libarchive)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET GLOBAL minizip)
# The game reads its start-up files from 7z archives before its first frame, and zip archives only
# later: minizip is loaded on first use (VeDelayLoad.cmake).
ve_delay_load(PkgConfig::MINIZIP LIBRARIES minizip)

# SDL2 (the host's window, its OpenGL ES contexts and input) and OpenSSL's libcrypto (digests).
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET GLOBAL sdl2)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET GLOBAL x11)
find_package(OpenSSL REQUIRED)
# libcurl (OpenSSL flavour): the host's HTTP client for the social-network client.
find_package(CURL REQUIRED)

# nlohmann's JSON (header only): the host's local logs are written as JSON lines, JSON text is
# written and keyed archives are read and written (CBOR) with it.
find_package(nlohmann_json 3 REQUIRED)
# RapidJSON (header only): the host's JSON reader; its SAX reader takes the small documents the
# social-network client decodes per page in about half the time of nlohmann's.
find_package(RapidJSON 1.1 REQUIRED)
add_library(RapidJSON INTERFACE IMPORTED GLOBAL)
target_include_directories(RapidJSON SYSTEM INTERFACE ${RAPIDJSON_INCLUDE_DIRS})

# cairo and pango (through pangocairo) draw the host's UI views; libjpeg reads and writes their
# JPEG images.
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET GLOBAL pangocairo cairo)
# The desktop's Secret Service for the credential store.
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET GLOBAL libsecret-1)
# The desktop's address books (Evolution Data Server) for the player's contacts.
pkg_check_modules(LIBEBOOK REQUIRED IMPORTED_TARGET GLOBAL libebook-1.2)
# GDBus, for the desktop's services on D-Bus (NetworkManager, GeoClue2, notifications, the user's
# systemd).
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET GLOBAL gio-2.0)
# GIO's streams over file descriptors, for the browser engine's bundle scheme.
pkg_check_modules(GIO_UNIX REQUIRED IMPORTED_TARGET GLOBAL gio-unix-2.0)
find_package(JPEG REQUIRED)
# The UI draws nothing before the game's first frame: cairo, pango and libjpeg, with the fonts,
# shaping and pixel libraries they bring, are loaded on first use; GLib is loaded at start anyway.
ve_delay_load(PkgConfig::PANGOCAIRO LIBRARIES pangocairo-1.0 pango-1.0 cairo)
ve_delay_load(JPEG::JPEG LIBRARIES jpeg)
# The browser engine behind the web views, rendering into shared memory without a display.
pkg_check_modules(WPEWEBKIT REQUIRED IMPORTED_TARGET GLOBAL wpe-webkit-1.1 wpebackend-fdo-1.0 wayland-server)
