# Writes the game's desktop entry at install time. In: VE_DESKTOP_SETTINGS (the bundle's settings
# as the game writes them, display_name among them), VE_DESKTOP_PROGRAM (the installed program's
# path), VE_DESKTOP_ENTRY (the file to write).

file(STRINGS "${VE_DESKTOP_SETTINGS}" name_line REGEX "^display_name = ")
if(NOT name_line)
  message(FATAL_ERROR "${VE_DESKTOP_SETTINGS} has no display_name")
endif()
string(REGEX REPLACE "^display_name = " "" name "${name_line}")

# A string value of a desktop entry escapes its backslashes; Exec's program is quoted when it holds
# more than letters, digits and "/._+-", its quote's own specials escaped by a backslash first; a
# percent sign is doubled, as field codes begin with one.
string(REPLACE "\\" "\\\\" name "${name}")
set(program "${VE_DESKTOP_PROGRAM}")
if(program MATCHES "[^A-Za-z0-9/._+-]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" program "${program}")
  set(program "\"${program}\"")
endif()
string(REPLACE "\\" "\\\\" program "${program}")
string(REPLACE "%" "%%" program "${program}")

file(WRITE "${VE_DESKTOP_ENTRY}" "[Desktop Entry]
Type=Application
Name=${name}
Exec=${program}
Icon=ve-game
Terminal=false
Categories=Game;ArcadeGame;
StartupWMClass=ve-game
")
message(STATUS "Installing: ${VE_DESKTOP_ENTRY}")
