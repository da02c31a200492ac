# What `cmake --install build --prefix DIR` puts under DIR: the game in a folder of its own,
# lib/ve-game/ (the program, its engine modules and its bundle, which the program finds beside its
# own file wherever that is), bin/ve-game linking to the program, its desktop entry
# share/applications/ve-game.desktop (the name the launchers' badge goes to) and its icon.
include(GNUInstallDirs)

set(VE_GAME_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/ve-game")
install(TARGETS ve-game RUNTIME DESTINATION "${VE_GAME_INSTALL_DIR}")
install(TARGETS ${VE_ENGINE_MODULES} LIBRARY DESTINATION "${VE_GAME_INSTALL_DIR}")
install(DIRECTORY "${VE_BUNDLE_DIR}/" DESTINATION "${VE_GAME_INSTALL_DIR}")
install(FILES "${VE_DESKTOP_DIR}/ve-game.png" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps")

file(RELATIVE_PATH program_from_bin "/${CMAKE_INSTALL_BINDIR}" "/${VE_GAME_INSTALL_DIR}/ve-game")
# The entry names the program by its installed path, known only when installing (--prefix).
install(CODE "
  set(VE_DESKTOP_SETTINGS \"${VE_DESKTOP_DIR}/game-settings.properties\")
  set(VE_DESKTOP_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/ve-game\")
  set(VE_DESKTOP_ENTRY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/ve-game.desktop\")
  include(\"${CMAKE_SOURCE_DIR}/cmake/VeDesktopEntry.cmake\")
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(CREATE_LINK \"${program_from_bin}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/ve-game\" SYMBOLIC)
  message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/ve-game -> ${program_from_bin}\")
")

# Installs into a scratch prefix and runs the installed game from there.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME game-install
         COMMAND Python3::Interpreter "${CMAKE_SOURCE_DIR}/tests/install/test_install.py" "${CMAKE_BINARY_DIR}"
                 "${CMAKE_BINARY_DIR}/test-work/install")
set_tests_properties(game-install PROPERTIES ENVIRONMENT "ALSOFT_DRIVERS=null;SDL_VIDEODRIVER=offscreen" TIMEOUT 600)
