# Helpers shared by every subsystem folder.

set(KIOSK_PCH_HEADERS
  <QString> <QStringList> <QByteArray> <QVariant> <QDateTime> <QFile> <QDir>
  <memory> <vector> <functional> <mutex> <atomic> <stdexcept>)

# kiosk_library(<folder> [RECURSE] [LINKS lib...] [PUBLIC_LINKS lib...])
# Builds src/<folder>/*.cpp into the static library kiosk_<folder>; with
# RECURSE also the units of its subfolders (grouped by concern).
function(kiosk_library folder)
  cmake_parse_arguments(ARG "RECURSE" "" "LINKS;PUBLIC_LINKS;RESOURCES" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  else()
    file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  endif()
  add_library(kiosk_${folder} STATIC ${_src} ${ARG_RESOURCES})
  target_include_directories(kiosk_${folder} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/..)
  target_link_libraries(kiosk_${folder} PUBLIC ${ARG_PUBLIC_LINKS} PRIVATE ${ARG_LINKS})
  target_compile_options(kiosk_${folder} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  target_precompile_headers(kiosk_${folder} PRIVATE ${KIOSK_PCH_HEADERS})
endfunction()

# kiosk_tests(<folder> [WIDGETS] LINKS lib... [SHARDS n] [FILTER gtest-filter])
# Builds tests/<folder>/*.cpp into one GoogleTest program whose tests carry
# the label <folder> (ctest -L <folder>). CTest runs the program in n shards
# (GoogleTest's own sharding: each shard runs every n-th test in one
# process), so the start of a sanitizer test process - a second of CPU for
# the large programs - is paid a few times per program instead of once per
# test, and the shards of all programs still spread over the cores. Without
# SHARDS, one shard per 40 tests of the sources. One test is run with the
# program itself: tests_<folder> --gtest_filter=Suite.Name. FILTER narrows
# what the shards run (tests that get CTest entries of their own).
function(kiosk_tests folder)
  cmake_parse_arguments(ARG "WIDGETS" "SHARDS;FILTER" "LINKS;RESOURCES" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _src)
    return()
  endif()
  add_executable(tests_${folder} ${_src} ${ARG_RESOURCES})
  target_link_libraries(tests_${folder} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gmock)
  if(ARG_WIDGETS)
    target_link_libraries(tests_${folder} PRIVATE kiosk_testmain_widgets)
  else()
    target_link_libraries(tests_${folder} PRIVATE kiosk_testmain)
  endif()
  # The fixture and source paths are compiled into one generated unit (see
  # TestPaths.cpp.in), not passed as definitions to every unit.
  set(KIOSK_TEST_FOLDER_DATA "${CMAKE_CURRENT_SOURCE_DIR}/data")
  configure_file(${PROJECT_SOURCE_DIR}/tests/support/TestPaths.cpp.in
                 ${CMAKE_CURRENT_BINARY_DIR}/TestPaths.cpp @ONLY)
  target_sources(tests_${folder} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/TestPaths.cpp)
  target_precompile_headers(tests_${folder} PRIVATE ${KIOSK_PCH_HEADERS} <gtest/gtest.h>)
  kiosk_test_code_light(tests_${folder})
  kiosk_http_module_beside(tests_${folder})
  kiosk_test_shards(tests_${folder} ${folder} "${ARG_SHARDS}" "${ARG_FILTER}" ${_src})
endfunction()

# kiosk_test_shards(<target> <label> <shards or empty> <filter or empty> <sources...>)
# Adds the CTest entries <label>.<target>.<i>of<n> that run a GoogleTest
# program in n shards, labelled <label>. The test programs' own main puts
# them on an offscreen screen.
function(kiosk_test_shards target label shards filter)
  if(NOT shards)
    set(_count 0)
    foreach(_f ${ARGN})
      file(STRINGS ${_f} _tests REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST)\\(")
      list(LENGTH _tests _n)
      math(EXPR _count "${_count} + ${_n}")
    endforeach()
    math(EXPR shards "(${_count} + 39) / 40")
    if(shards LESS 1)
      set(shards 1)
    endif()
  endif()
  math(EXPR _last "${shards} - 1")
  foreach(_i RANGE ${_last})
    math(EXPR _shown "${_i} + 1")
    set(_name ${label}.${target}.${_shown}of${shards})
    if(filter)
      add_test(NAME ${_name} COMMAND ${target} --gtest_filter=${filter})
    else()
      add_test(NAME ${_name} COMMAND ${target})
    endif()
    # GoogleTest takes its shard from these two variables only.
    set_tests_properties(${_name} PROPERTIES
      LABELS ${label} TIMEOUT 900
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${_i}")
  endforeach()
endfunction()

# kiosk_test_code_light(<target>)
# In the sanitizer and Release builds a test program's own units (fixtures,
# tables, the expansion of the test macros) compile without optimisation:
# they are most of the build's compile time and little of its run time,
# while the library code under test keeps the build type's optimisation
# (-O1 with the sanitizers; -O3 in Release). In the sanitizer build they
# also leave out the undefined-behaviour checks, a third of their compile
# time (measured: 79 s against 52 s for one batch of test units); the
# memory checks stay on in them, and the libraries keep both.
function(kiosk_test_code_light target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Sanitize,Release>:-O0>
                         $<$<CONFIG:Sanitize>:-fno-sanitize=undefined>)
endfunction()

# kiosk_find_xvfb_run()
# The tests of the embedded browser need an X display and run under
# xvfb-run: without it the configuration fails, rather than leaving those
# tests out of CTest without a word. Sets KIOSK_XVFB_RUN.
function(kiosk_find_xvfb_run)
  find_program(KIOSK_XVFB_RUN xvfb-run)
  if(NOT KIOSK_XVFB_RUN)
    message(FATAL_ERROR "xvfb-run not found: the tests of the embedded browser run under it. "
      "Install the Debian package xvfb (bash scripts/install-deps.sh installs it), or configure with "
      "-DKIOSK_BUILD_TESTS=OFF.")
  endif()
endfunction()

# _kiosk_link_beside(<target> <module>)
# A link to the module beside the program, made once the program is linked.
# Programs of one folder share the link and may be linked at the same time:
# each makes a link of its own name and renames it over the shared one
# (rename replaces in one step), where removing and creating the shared
# link in turn failed with "File exists" when two programs met.
function(_kiosk_link_beside target module)
  add_dependencies(${target} ${module})
  set(_link $<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_NAME:${module}>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:${module}> ${_link}.${target}.tmp
    COMMAND ${CMAKE_COMMAND} -E rename ${_link}.${target}.tmp ${_link}
    VERBATIM)
endfunction()

# kiosk_http_module_beside(<target>)
# The HTTP module (kiosk_http) linked beside a program that may send
# requests: every test program, the benchmarks that talk to the lab
# simulator.
function(kiosk_http_module_beside target)
  get_target_property(_beside ${target} KIOSK_HTTP_MODULE_BESIDE)
  if(_beside)
    return()
  endif()
  set_target_properties(${target} PROPERTIES KIOSK_HTTP_MODULE_BESIDE ON)
  _kiosk_link_beside(${target} kiosk_http)
endfunction()

# kiosk_modules_beside(<target>)
# The modules the program loads on first use (src/modules) are looked for
# beside the executable: a test program that reaches them gets a link to
# each beside it, to the module as last built.
function(kiosk_modules_beside target)
  kiosk_http_module_beside(${target})
  foreach(_m kiosk_web kiosk_sound)
    _kiosk_link_beside(${target} ${_m})
  endforeach()
endfunction()
