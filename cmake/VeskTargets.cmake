# Helpers shared by every deliverable: warnings, sanitizers and the test registration.
include_guard(GLOBAL)

add_library(vesk_build_flags INTERFACE)
target_compile_options(vesk_build_flags INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast>
  $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra>)
if(VESK_WERROR)
  target_compile_options(vesk_build_flags INTERFACE -Werror)
endif()
if(VESK_SANITIZE)
  target_compile_options(vesk_build_flags INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(vesk_build_flags INTERFACE -fsanitize=address,undefined)
endif()

# Sanitizer flags also for targets that must stay quiet about warnings (fixtures, fuzz replays).
add_library(vesk_sanitize INTERFACE)
if(VESK_SANITIZE)
  target_compile_options(vesk_sanitize INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(vesk_sanitize INTERFACE -fsanitize=address,undefined)
endif()

# vesk_library(<name> SHARED|STATIC|MODULE SOURCES ...): a deliverable with our flags.
function(vesk_library name kind)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  add_library(${name} ${kind} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE vesk_build_flags)
  # Plug-ins are loaded by file name ("x.dll" becomes "x.so"), so they carry no "lib" prefix.
  if(kind STREQUAL "MODULE")
    set_target_properties(${name} PROPERTIES PREFIX "")
  endif()
endfunction()

# vesk_add_test(<name> SOURCES ... LIBS ... [ENV VAR=VALUE ...]): one GoogleTest binary of a
# library, discovered test by test into CTest. Tests run from build/bin so fixtures and plug-ins
# resolve as they do for the program.
function(vesk_add_test name)
  if(NOT VESK_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main vesk_build_flags)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${VESK_BIN_DIR}
    PROPERTIES ENVIRONMENT "TZ=UTC;LC_ALL=C.UTF-8;${ARG_ENV}"
    DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES
    TEST_PREFIX "${name}.")
endfunction()
