# What `cmake --install build --prefix DIR` puts under DIR: the game in a folder of its own,
# lib/ve-game/ (the program, its engine modules and its bundle, which the program finds beside its
# own file wherever that is), bin/ve-game linking to the program, its desktop entry
# share/applications/ve-game.desktop (the name the launchers' badge goes to) and its icon.
include(GNUInstallDirs)

set(VE_GAME_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/ve-game")
# The entry names the program by its installed path, known only when installing (--prefix).
set(desktop_entry_inputs "
  set(VE_DESKTOP_SETTINGS \"${VE_DESKTOP_DIR}/game-settings.properties\")
  set(VE_DESKTOP_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/ve-game\")")

# Before anything is copied: everything installed is built (cmake --install builds nothing): the
# bundle's files as its list names them, which the game checks at start too, and the prefix is one a
# desktop entry can name, so that a refused install leaves nothing behind.
set(built_files "$<TARGET_FILE:ve-game>")
foreach(engine ${VE_ENGINE_MODULES})
  list(APPEND built_files "$<TARGET_FILE:${engine}>")
endforeach()
list(APPEND built_files "${VE_BUNDLE_LIST}" ${VE_BUNDLE_STAMPS} "${VE_DESKTOP_DIR}/game-settings.properties"
     "${VE_DESKTOP_DIR}/ve-game.png")
install(CODE "
  set(built_files \"${built_files}\")
  if(EXISTS \"${VE_BUNDLE_LIST}\")
    file(STRINGS \"${VE_BUNDLE_LIST}\" listed)
    list(TRANSFORM listed PREPEND \"${VE_BUNDLE_DIR}/\")
    list(APPEND built_files \${listed})
  endif()
  foreach(built IN LISTS built_files)
    if(NOT EXISTS \"\${built}\")
      message(FATAL_ERROR \"Cannot install the game: \${built} is not built; nothing was installed. \"
                          \"Build everything first: cmake --build ${CMAKE_BINARY_DIR}\")
    endif()
  endforeach()
  ${desktop_entry_inputs}
  set(VE_DESKTOP_CHECK_ONLY ON)
  set(VE_DESKTOP_ENTRY \"${VE_DESKTOP_DIR}/check/ve-game.desktop\")
  include(\"${CMAKE_SOURCE_DIR}/cmake/VeDesktopEntry.cmake\")
  unset(VE_DESKTOP_CHECK_ONLY)
")
install(TARGETS ve-game RUNTIME DESTINATION "${VE_GAME_INSTALL_DIR}")
install(TARGETS ${VE_ENGINE_MODULES} LIBRARY DESTINATION "${VE_GAME_INSTALL_DIR}")
install(DIRECTORY "${VE_BUNDLE_DIR}/" DESTINATION "${VE_GAME_INSTALL_DIR}")
install(FILES "${VE_DESKTOP_DIR}/ve-game.png" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps")

file(RELATIVE_PATH program_from_bin "/${CMAKE_INSTALL_BINDIR}" "/${VE_GAME_INSTALL_DIR}/ve-game")
install(CODE "
  ${desktop_entry_inputs}
  set(VE_DESKTOP_ENTRY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/ve-game.desktop\")
  include(\"${CMAKE_SOURCE_DIR}/cmake/VeDesktopEntry.cmake\")
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(CREATE_LINK \"${program_from_bin}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/ve-game\" SYMBOLIC)
  message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/ve-game -> ${program_from_bin}\")
")

# Installs into scratch prefixes and runs the installed game from there; GLib's launchers load its
# entry as desktop-entry-loads does.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_executable(desktop-entry-loads "${CMAKE_SOURCE_DIR}/tests/install/desktop_entry_loads.cpp")
target_link_libraries(desktop-entry-loads PRIVATE PkgConfig::GIO_UNIX)
add_test(NAME game-install
         COMMAND Python3::Interpreter "${CMAKE_SOURCE_DIR}/tests/install/test_install.py" "${CMAKE_BINARY_DIR}"
                 "${CMAKE_BINARY_DIR}/test-work/install" $<TARGET_FILE:desktop-entry-loads> InstalledGame)
set_tests_properties(game-install PROPERTIES ENVIRONMENT "ALSOFT_DRIVERS=null;SDL_VIDEODRIVER=offscreen" TIMEOUT 600)
# Takes parts of the built bundle away for a moment, so no other test may run meanwhile.
add_test(NAME game-install-half-built-bundle
         COMMAND Python3::Interpreter "${CMAKE_SOURCE_DIR}/tests/install/test_install.py" "${CMAKE_BINARY_DIR}"
                 "${CMAKE_BINARY_DIR}/test-work/install-half-built" $<TARGET_FILE:desktop-entry-loads> HalfBuiltBundle)
set_tests_properties(game-install-half-built-bundle PROPERTIES RUN_SERIAL ON TIMEOUT 300)

# The desktop entry's parts build in a build folder of their own, as the default generator's
# (scripts/run's) builds them, which makes no folder for a command's output.
add_test(NAME desktop-entry-parts-build-anew
         COMMAND sh -c "rm -rf \"$1\" && cmake -S \"$2\" -B \"$1\" -G 'Unix Makefiles' -DCMAKE_BUILD_TYPE=Release >/dev/null &&
                        cmake --build \"$1\" -j\"$(nproc)\" --target desktop-entry-parts >/dev/null && rm -rf \"$1\""
                 sh "${CMAKE_BINARY_DIR}/test-work/desktop-entry-parts-build" "${CMAKE_SOURCE_DIR}")
set_tests_properties(desktop-entry-parts-build-anew PROPERTIES TIMEOUT 900)
