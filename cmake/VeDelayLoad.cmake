# Delay-loaded libraries, the ELF counterpart of delay-loaded DLLs: a program links, in place of a
# shared library, a static library of stubs made from that library at build time
# (scripts/delay-load-stubs), and the loader maps the library only when the program first calls one
# of its functions (the runtime is ve-delay-load, in ve-core/delay-load/). For libraries a program
# needs only later, whose mapping and relocation with their own dependencies would otherwise
# lengthen every start. x86_64 only.
#
# Only functions are stubbed: a program that uses one of the library's variables fails to link. The
# stubs are hidden, so that a library loaded later never binds to them instead of its dependency.

enable_language(ASM)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# ve_delay_load_stubs(<target> <library>): <target> is a static library of the stubs of the shared
# library, a file or a library target of the build.
function(ve_delay_load_stubs target library)
  set(stubs "${CMAKE_CURRENT_BINARY_DIR}/delay-load/${target}.S")
  set(generator "${CMAKE_SOURCE_DIR}/scripts/delay-load-stubs")
  set(file "${library}")
  if(TARGET ${library})
    set(file "$<TARGET_FILE:${library}>")
  endif()
  add_custom_command(OUTPUT "${stubs}"
                     COMMAND Python3::Interpreter "${generator}" --nm "${CMAKE_NM}" --readelf "${CMAKE_READELF}"
                             "${file}" "${stubs}"
                     DEPENDS "${library}" "${generator}"
                     COMMENT "Making the delay-loading stubs ${target}"
                     VERBATIM)
  add_library(${target} STATIC "${stubs}")
  target_link_libraries(${target} PUBLIC ve-delay-load)
endfunction()

# ve_delay_load(<imported target> LIBRARIES <name>...): makes Delayed::<what follows the target's
# "::">, to link in place of the imported target: its compile settings, the libraries it names
# (-l<name>) delay-loaded and its other libraries linked as before.
function(ve_delay_load imported)
  cmake_parse_arguments(ARG "" "" "LIBRARIES" ${ARGN})
  string(REGEX REPLACE ".*::" "" name "${imported}")
  string(TOLOWER "ve-delayed-${name}" target)
  add_library(${target} INTERFACE)
  add_library(Delayed::${name} ALIAS ${target})
  foreach(property INTERFACE_INCLUDE_DIRECTORIES INTERFACE_COMPILE_DEFINITIONS INTERFACE_COMPILE_OPTIONS
                   INTERFACE_LINK_OPTIONS)
    get_target_property(value ${imported} ${property})
    if(value)
      set_property(TARGET ${target} PROPERTY ${property} "${value}")
    endif()
  endforeach()
  # A pkg-config target lists its libraries' files; a find module's target has a file of its own.
  get_target_property(linked ${imported} INTERFACE_LINK_LIBRARIES)
  if(NOT linked)
    get_target_property(linked ${imported} LOCATION)
  endif()
  foreach(library ${ARG_LIBRARIES})
    set(file "")
    foreach(candidate ${linked})
      get_filename_component(candidateName "${candidate}" NAME)
      if(candidateName STREQUAL "lib${library}.so")
        set(file "${candidate}")
      endif()
    endforeach()
    if(NOT file)
      message(FATAL_ERROR "ve_delay_load: ${imported} does not link lib${library}.so (it links: ${linked})")
    endif()
    list(REMOVE_ITEM linked "${file}")
    ve_delay_load_stubs(ve-delay-load-${library} "${file}")
    target_link_libraries(${target} INTERFACE ve-delay-load-${library})
  endforeach()
  target_link_libraries(${target} INTERFACE ${linked})
endfunction()
