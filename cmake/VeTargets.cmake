# One static library per module folder, sources found under source/ (but those EXCLUDE names, which
# a smaller library of the folder builds), public headers under include/, and one test program per
# module from <module>/tests/*.cpp.

function(ve_module name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;EXCLUDE" ${ARGN})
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
endfunction()

function(ve_module_tests module)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
  if(NOT tests)
    return()
  endif()
  add_executable(${module}-tests ${tests})
  target_link_libraries(${module}-tests PRIVATE ${module} ${ARG_DEPENDS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${module}-tests PRIVATE
    VE_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
    VE_TEST_WORK_DIR="${CMAKE_CURRENT_BINARY_DIR}/test-work")
  # Parameterised tests are named by their name generators; CMake's "pretty values" would put the
  # parameter's bytes (addresses among them) into the CTest names, which then change between builds.
  gtest_discover_tests(${module}-tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "ALSOFT_DRIVERS=null;SDL_VIDEODRIVER=offscreen")
endfunction()
