# One static library per module folder, sources found under source/ (but those EXCLUDE names, which
# a smaller library of the folder builds), public headers under include/; its test support from
# <module>/tests/support/, and one test program per module from <module>/tests/*.cpp.
# LINE_TABLES_ONLY: the library keeps line tables only (see ve_line_tables_only).

function(ve_module name)
  cmake_parse_arguments(ARG "LINE_TABLES_ONLY" "" "DEPENDS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/source/*.cpp")
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${excluded}")
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)  # headers only so far
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} "${CMAKE_CURRENT_SOURCE_DIR}/include")
  target_link_libraries(${name} ${scope} ${ARG_DEPENDS})
  if(ARG_LINE_TABLES_ONLY AND sources)
    ve_line_tables_only(${name})
  endif()
endfunction()

# Test programs, benchmarks, the fuzz replay, the platform layer (host/) and the client (LumenSDK/)
# keep line tables only: enough for backtraces and stepping by line, where full debug info costs a
# third more compile time and four times the disk. The engine and the game keep full debug info; a
# Debug build has it everywhere.
function(ve_line_tables_only target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-g1>)
endfunction()

# Every unit of a test program parses GoogleTest, GoogleMock and the same standard headers: they
# are precompiled once and every test program reuses them. GCC takes a precompiled header only
# where each definition it was made with is the same, so a target with no definitions of its own
# makes it. The libraries' units gain nothing from precompiling. It pays in a fresh build (CI,
# scripts/test); ccache does not cache a unit built on a precompiled header unless told to be
# sloppy about it, so under ccache it is off by default.
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(pch_default OFF)
else()
  set(pch_default ON)
endif()
option(VE_PCH "Precompile the test programs' common headers" ${pch_default})

# The flags every test program and its precompiled headers are built with (GoogleTest's programs
# are threaded).
function(ve_test_flags target)
  ve_line_tables_only(${target})
  target_compile_options(${target} PRIVATE -pthread)
endfunction()

function(ve_test_program target)
  ve_test_flags(${target})
  if(NOT VE_PCH)
    return()
  endif()
  if(NOT TARGET ve-test-pch)
    file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/ve-test-pch.cpp" CONTENT "// Makes the test programs' precompiled headers.\n")
    add_library(ve-test-pch OBJECT "${CMAKE_BINARY_DIR}/ve-test-pch.cpp")
    target_link_libraries(ve-test-pch PRIVATE GTest::gmock)
    ve_test_flags(ve-test-pch)
    target_precompile_headers(ve-test-pch PRIVATE <gtest/gtest.h> <gmock/gmock.h> <functional> <map> <memory> <string>
                                                  <vector>)
  endif()
  target_precompile_headers(${target} REUSE_FROM ve-test-pch)
endfunction()

# A module's test support, in <module>/tests/support/: the library that its own tests and other
# modules' tests and benchmarks link (headers only, or with sources of its own).
function(ve_test_support module)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/support/*.cpp")
  if(sources)
    add_library(${module}-test-support STATIC ${sources})
    ve_line_tables_only(${module}-test-support)
    # Its scratch files go beside the module's tests' (named after the test that writes them).
    target_compile_definitions(${module}-test-support PRIVATE VE_TEST_WORK_DIR="${CMAKE_CURRENT_BINARY_DIR}/test-work")
    set(scope PUBLIC)
  else()
    add_library(${module}-test-support INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${module}-test-support ${scope} "${CMAKE_CURRENT_SOURCE_DIR}/tests/support")
  target_link_libraries(${module}-test-support ${scope} ${module} ${ARG_DEPENDS} GTest::gtest)
endfunction()

function(ve_module_tests module)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
  if(NOT tests)
    return()
  endif()
  add_executable(${module}-tests ${tests})
  target_link_libraries(${module}-tests PRIVATE ${module} ${ARG_DEPENDS} GTest::gmock GTest::gtest_main)
  ve_test_program(${module}-tests)
  if(TARGET ${module}-test-support)
    target_link_libraries(${module}-tests PRIVATE ${module}-test-support)
  endif()
  target_compile_definitions(${module}-tests PRIVATE
    VE_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
    VE_TEST_WORK_DIR="${CMAKE_CURRENT_BINARY_DIR}/test-work")
  ve_add_gtests(${module}-tests)
endfunction()

# The CTest tests of a GoogleTest program, run on the null sound driver and the offscreen video
# driver. With VE_TEST_SHARDS=0 each GoogleTest test is a CTest test of its own, found by running
# the program. A test program loads some 200 shared libraries (FFmpeg's codecs, the web engine's),
# which takes a few tenths of a CPU-second per process, and seconds under the sanitizers; so there
# a program runs as VE_TEST_SHARDS GoogleTest shards, each a CTest test, not as a process per test.
if(VE_SANITIZE)
  set(shards_default 8)
else()
  set(shards_default 0)
endif()
set(VE_TEST_SHARDS ${shards_default} CACHE STRING "CTest tests per test program (GoogleTest shards); 0: one per GoogleTest test")
find_file(VE_GL_DRIVER swrast_dri.so PATHS "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/dri" NO_DEFAULT_PATH)

# Under the sanitizers, a test program or a program the tests start keeps Mesa's GL driver loaded
# (tests/sanitizers/KeepGlDriverLoaded.cpp says why).
function(ve_keep_gl_driver target)
  if(VE_SANITIZE AND VE_GL_DRIVER)
    set(keep "${CMAKE_SOURCE_DIR}/tests/sanitizers/KeepGlDriverLoaded.cpp")
    target_sources(${target} PRIVATE "${keep}")
    set_source_files_properties("${keep}" TARGET_DIRECTORY ${target}
                                PROPERTIES COMPILE_DEFINITIONS "VE_GL_DRIVER=\"${VE_GL_DRIVER}\"")
  endif()
endfunction()

function(ve_add_gtests target)
  ve_keep_gl_driver(${target})
  # Reaches no session bus but one of its own (the source says why).
  target_sources(${target} PRIVATE "${CMAKE_SOURCE_DIR}/tests/every-test-program/NoSessionBus.cpp")
  if(VE_TEST_SHARDS GREATER 0)
    math(EXPR last "${VE_TEST_SHARDS} - 1")
    foreach(shard RANGE ${last})
      add_test(NAME ${target}-shard-${shard} COMMAND ${target})
      set_tests_properties(${target}-shard-${shard} PROPERTIES ENVIRONMENT
        "ALSOFT_DRIVERS=null;SDL_VIDEODRIVER=offscreen;GTEST_TOTAL_SHARDS=${VE_TEST_SHARDS};GTEST_SHARD_INDEX=${shard}")
    endforeach()
    return()
  endif()
  # Parameterised tests are named by their name generators; CMake's "pretty values" would put the
  # parameter's bytes (addresses among them) into the CTest names, which then change between builds.
  # The discovery writes each item of a property's list as a property of its own: one variable each.
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT ALSOFT_DRIVERS=null ENVIRONMENT_MODIFICATION SDL_VIDEODRIVER=set:offscreen)
endfunction()

# A program that may show a web page or play a movie: the engines' modules (host/engines/) are
# built with it and linked into its folder, where it looks for them when it first needs one.
function(ve_engine_modules target)
  add_dependencies(${target} ${VE_ENGINE_MODULES})
  foreach(engine ${VE_ENGINE_MODULES})
    add_custom_command(TARGET ${target} POST_BUILD
                       COMMAND ln -sf $<TARGET_FILE:${engine}>
                               $<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_NAME:${engine}>
                       VERBATIM)
  endforeach()
endfunction()
