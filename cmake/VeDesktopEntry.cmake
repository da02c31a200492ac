# Writes the game's desktop entry at install time, or with VE_DESKTOP_CHECK_ONLY only checks that
# one can be written, before anything is installed. In: VE_DESKTOP_SETTINGS (the bundle's settings
# as the game writes them, display_name among them), VE_DESKTOP_PROGRAM (the installed program's
# path), VE_DESKTOP_ENTRY (the file to write; with VE_DESKTOP_CHECK_ONLY a scratch file that the
# check writes and removes).

# A string value of a desktop entry escapes its backslashes and the control characters it has
# escapes for.
function(ve_desktop_string_escape out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\n" "\\n" value "${value}")
  string(REPLACE "\t" "\\t" value "${value}")
  string(REPLACE "\r" "\\r" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# Exec's program, quoted when it holds more than letters, digits and "/._+-", its quote's own
# specials escaped by a backslash first. Paths that no entry can name are refused: CMake's own
# install takes a backslash for a separator, GLib looks for the program before it turns "%%" back
# into "%", and an entry is UTF-8 text without other control characters (desktop-file-validate
# tells).
function(ve_desktop_exec out program)
  set(refusal "")
  if(program MATCHES "\\\\")
    set(refusal "it holds a backslash, which the install itself takes for a folder separator")
  elseif(program MATCHES "%")
    set(refusal "it holds '%', and the launchers look for a program named with '%%'")
  endif()
  if(refusal)
    message(FATAL_ERROR "Cannot install the game under ${CMAKE_INSTALL_PREFIX}: ${refusal}; "
                        "nothing was installed. Choose another --prefix.")
  endif()
  if(program MATCHES "[^A-Za-z0-9/._+-]")
    string(REGEX REPLACE "([\"`$])" "\\\\\\1" program "${program}")
    set(program "\"${program}\"")
  endif()
  ve_desktop_string_escape(program "${program}")
  set(${out} "${program}" PARENT_SCOPE)
endfunction()

file(STRINGS "${VE_DESKTOP_SETTINGS}" name_line REGEX "^display_name = ")
if(NOT name_line)
  message(FATAL_ERROR "${VE_DESKTOP_SETTINGS} has no display_name")
endif()
string(REGEX REPLACE "^display_name = " "" name "${name_line}")
ve_desktop_string_escape(name "${name}")
ve_desktop_exec(program "${VE_DESKTOP_PROGRAM}")

# The launchers also offer the player's choice of the game's notifications (--notifications), which
# the game keeps for later runs: the switch a phone's settings screen has for each application.
file(WRITE "${VE_DESKTOP_ENTRY}" "[Desktop Entry]
Type=Application
Name=${name}
Exec=${program}
Icon=ve-game
Terminal=false
Categories=Game;ArcadeGame;
StartupWMClass=ve-game
Actions=notifications-sound;notifications-on;notifications-off;

[Desktop Action notifications-sound]
Name=Play with notifications and their sound
Exec=${program} --notifications sound

[Desktop Action notifications-on]
Name=Play with silent notifications
Exec=${program} --notifications on

[Desktop Action notifications-off]
Name=Play without notifications
Exec=${program} --notifications off
")

# What is not UTF-8 or holds a control character without an escape shows in the validator's
# verdict on the entry as it would be written: an error, or a warning (for text that is not UTF-8).
find_program(VE_DESKTOP_FILE_VALIDATE desktop-file-validate)
if(VE_DESKTOP_CHECK_ONLY)
  if(VE_DESKTOP_FILE_VALIDATE)
    execute_process(COMMAND "${VE_DESKTOP_FILE_VALIDATE}" "${VE_DESKTOP_ENTRY}"
                    RESULT_VARIABLE invalid OUTPUT_VARIABLE verdict ERROR_VARIABLE verdict)
  endif()
  file(REMOVE "${VE_DESKTOP_ENTRY}")
  if(invalid OR verdict)
    message(FATAL_ERROR "Cannot install the game under ${CMAKE_INSTALL_PREFIX}: its desktop entry "
                        "could not name the program there (${verdict}); nothing was installed. "
                        "Choose another --prefix.")
  endif()
else()
  message(STATUS "Installing: ${VE_DESKTOP_ENTRY}")
endif()
