# Helpers shared by every folder of the project.

# Warnings as errors for the project's own code only.
function(morvalen_warnings target)
  # The optimiser-dependent diagnostics of g++ 12 give false positives inside the
  # standard library at some optimisation levels; they stay warnings, not errors.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Winvalid-pch -Wno-error=invalid-pch -Wno-unused-parameter
    -Wno-missing-field-initializers
    $<$<CXX_COMPILER_ID:GNU>:-Wno-error=stringop-overflow -Wno-error=stringop-overread
      -Wno-error=array-bounds -Wno-error=restrict -Wno-error=maybe-uninitialized
      -Wno-error=free-nonheap-object>
    # The window classes give Create their own parameters and hide CWnd::Create on
    # purpose; g++ 12's -Wall does not warn on it.
    $<$<CXX_COMPILER_ID:Clang>:-Wno-overloaded-virtual>)
endfunction()

# Precompiled base headers (cmake/pch/base_pch.h). Two carriers, because the
# libraries are compiled with -fPIC and the programs with -fPIE, and a
# precompiled header serves only code compiled with the same flags; every other
# target reuses the one that matches it.
function(morvalen_pch_carriers)
  if(NOT MORVALEN_PCH)
    return()
  endif()
  set(dir ${CMAKE_SOURCE_DIR}/cmake/pch)
  set(bare ${CMAKE_SOURCE_DIR}/platform/winapi ${CMAKE_SOURCE_DIR}/platform/mfc)
  add_library(morvalen_pch_lib STATIC ${dir}/pch_lib.cpp)
  add_executable(morvalen_pch_exe ${dir}/pch_exe.cpp)
  add_executable(morvalen_pch_test ${dir}/pch_exe.cpp)
  target_compile_options(morvalen_pch_test PRIVATE ${MORVALEN_TEST_OPTIMISE})
  target_link_libraries(morvalen_pch_test PRIVATE GTest::gtest GTest::gmock)
  foreach(t morvalen_pch_lib morvalen_pch_exe morvalen_pch_test)
    target_include_directories(${t} PRIVATE ${CMAKE_SOURCE_DIR} ${bare})
    morvalen_warnings(${t})
  endforeach()
  target_precompile_headers(morvalen_pch_lib PRIVATE ${MORVALEN_PCH_HEADER})
  target_precompile_headers(morvalen_pch_exe PRIVATE ${MORVALEN_PCH_HEADER})
  target_precompile_headers(morvalen_pch_test PRIVATE ${MORVALEN_PCH_TEST_HEADER})
endfunction()

# Test programs are compiled with less optimisation than the code they test: the
# test code itself is mostly set-up and checks, and the optimiser is most of its
# compile time (the libraries they link keep the build type's level).
if(CMAKE_BUILD_TYPE STREQUAL "Release" OR CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo" OR MORVALEN_SANITIZE)
  set(MORVALEN_TEST_OPTIMISE -O0)
else()
  set(MORVALEN_TEST_OPTIMISE)
endif()
# Under the sanitizers the test programs' own sources keep AddressSanitizer but
# leave out the undefined-behaviour checks: those check the libraries, where the
# program's code is, and on unoptimised test code they make most of its compile
# time (the programs still link the UBSan runtime the libraries need).
if(MORVALEN_SANITIZE)
  list(APPEND MORVALEN_TEST_OPTIMISE -fno-sanitize=undefined)
endif()

# Named from the include root, so that the generated header that includes it is
# the same text in every clone and the compiler cache finds it.
set(MORVALEN_PCH_HEADER "<cmake/pch/base_pch.h>")
set(MORVALEN_PCH_TEST_HEADER "<cmake/pch/test_pch.h>")

# morvalen_pch(<target> [OWN | TEST]): compiles the target with the precompiled base
# headers. OWN precompiles a copy for the target, for one whose flags differ from
# the carriers' (packages whose compile flags define macros such as _REENTRANT);
# TEST takes the test programs' carrier (their optimisation level).
function(morvalen_pch target)
  if(NOT MORVALEN_PCH)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if("OWN" IN_LIST ARGN)
    target_precompile_headers(${target} PRIVATE ${MORVALEN_PCH_HEADER})
  elseif("TEST" IN_LIST ARGN)
    target_precompile_headers(${target} REUSE_FROM morvalen_pch_test)
  elseif(type STREQUAL "EXECUTABLE")
    target_precompile_headers(${target} REUSE_FROM morvalen_pch_exe)
  else()
    target_precompile_headers(${target} REUSE_FROM morvalen_pch_lib)
  endif()
endfunction()

# morvalen_library(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...] [SHARED] [OWN_PCH | NO_PCH])
# Makes library morvalen_<name>. The repository root is the one include directory
# of the project's headers (#include "raster/traster.h"); see morvalen_bare_includes.
function(morvalen_library name)
  cmake_parse_arguments(ML "SHARED;OWN_PCH;NO_PCH" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(ML_SHARED)
    add_library(morvalen_${name} SHARED ${ML_SOURCES})
  else()
    add_library(morvalen_${name} STATIC ${ML_SOURCES})
  endif()
  target_include_directories(morvalen_${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(morvalen_${name} PUBLIC ${ML_DEPS} PRIVATE ${ML_PRIVATE_DEPS})
  morvalen_warnings(morvalen_${name})
  if(ML_OWN_PCH)
    morvalen_pch(morvalen_${name} OWN)
  elseif(NOT ML_NO_PCH)
    morvalen_pch(morvalen_${name})
  endif()
endfunction()

# morvalen_bare_includes(<target>)
# The stand-in headers named like the platform's own (afx*.h, atl*.h, wintypes.h,
# winapi.h, gdiplus.h) are included by bare name, as code includes the SDK's; the
# folder holding them is a public include directory of its library.
function(morvalen_bare_includes target)
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# morvalen_test(<name> LABEL <label> SOURCES ... DEPS ...)
# One GoogleTest program; its tests are discovered and carry the folder label.
function(morvalen_test name)
  cmake_parse_arguments(MT "NO_PCH" "LABEL;EMULATOR" "SOURCES;DEPS;PROPERTIES" ${ARGN})
  add_executable(${name} ${MT_SOURCES})
  if(MT_EMULATOR)
    # (the program is listed and run through it)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${MT_EMULATOR})
  endif()
  target_link_libraries(${name} PRIVATE ${MT_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  morvalen_warnings(${name})
  target_compile_options(${name} PRIVATE ${MORVALEN_TEST_OPTIMISE})
  if(NOT MT_NO_PCH)
    morvalen_pch(${name} TEST)
  endif()
  if(MORVALEN_SANITIZE)
    # Under the sanitizers a process takes about two seconds to start, so the
    # program runs once with all its cases instead of once per case.
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "${MT_LABEL}" ${MT_PROPERTIES})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "${MT_LABEL}" ${MT_PROPERTIES})
  endif()
endfunction()

# morvalen_test_paths(<source>...)
# Gives the sources that read fixtures or write beside the build the string
# macros MORVALEN_TEST_DATA (tests/data) and MORVALEN_BINARY_DIR. Only those
# sources get them: the paths name the clone, and every other source then
# compiles alike in every clone, so the compiler cache serves them all.
function(morvalen_test_paths)
  set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_DEFINITIONS
    MORVALEN_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    MORVALEN_BINARY_DIR="${CMAKE_BINARY_DIR}")
endfunction()

# A test that runs real windows (label display; each on a virtual display of
# its own, tests/platform/display/on-own-display): linked with the display
# backend, wxWidgets, X11 and its test extension (real input), and given the screen read-back and input helpers of
# tests/platform/display. A toolkit warning on standard error fails the test
# (tests/platform/display/toolkitwarnings.cpp).
# The sanitizer pass runs no display tests, so its build leaves them out.
function(morvalen_display_test name)
  if(MORVALEN_SANITIZE)
    return()
  endif()
  cmake_parse_arguments(MD "" "" "SOURCES;DEPS" ${ARGN})
  find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base ribbon)
  find_package(X11 REQUIRED)
  # Each test runs on a virtual display of its own (on-own-display), so that
  # they run side by side under ctest -j. wxWidgets' flags define macros the
  # base precompiled headers were made without: the display tests have a
  # carrier of their own, which also holds the toolkit's header.
  morvalen_test(${name} LABEL display NO_PCH
    SOURCES ${MD_SOURCES} ${CMAKE_SOURCE_DIR}/tests/platform/display/toolkitwarnings.cpp
    DEPS ${MD_DEPS} morvalen_display ${wxWidgets_LIBRARIES} X11::X11 X11::Xtst
    EMULATOR ${CMAKE_SOURCE_DIR}/tests/platform/display/on-own-display)
  morvalen_display_flags(${name})
  if(MORVALEN_PCH)
    if(NOT TARGET morvalen_pch_display)
      add_executable(morvalen_pch_display ${CMAKE_SOURCE_DIR}/cmake/pch/pch_exe.cpp)
      target_link_libraries(morvalen_pch_display PRIVATE GTest::gtest GTest::gmock ${wxWidgets_LIBRARIES})
      target_include_directories(morvalen_pch_display PRIVATE ${CMAKE_SOURCE_DIR}
        ${CMAKE_SOURCE_DIR}/platform/winapi ${CMAKE_SOURCE_DIR}/platform/mfc)
      target_compile_options(morvalen_pch_display PRIVATE ${MORVALEN_TEST_OPTIMISE})
      morvalen_display_flags(morvalen_pch_display)
      morvalen_warnings(morvalen_pch_display)
      target_precompile_headers(morvalen_pch_display PRIVATE "<cmake/pch/display_pch.h>")
    endif()
    target_precompile_headers(${name} REUSE_FROM morvalen_pch_display)
  endif()
endfunction()

# The toolkit's include directories and macros, for the display tests and their
# precompiled-header carrier alike.
function(morvalen_display_flags target)
  target_include_directories(${target} SYSTEM PRIVATE ${wxWidgets_INCLUDE_DIRS})
  target_compile_definitions(${target} PRIVATE ${wxWidgets_DEFINITIONS})
endfunction()
