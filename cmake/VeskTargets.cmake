# Helpers shared by every deliverable: warnings, sanitizers and the test registration.
include_guard(GLOBAL)

set(VESK_TEST_MAIN ${CMAKE_CURRENT_LIST_DIR}/vesk_test_main.cpp)
set(VESK_FUZZ_REPLAY_MAIN ${CMAKE_CURRENT_LIST_DIR}/vesk_fuzz_replay_main.cpp)

# A fuzzing tree (clang): every library a fuzz target links carries libFuzzer's coverage and the
# sanitizers (and debug information), so the fuzz targets see into the code they drive, not only
# into their own entry. The rest of the tree is compiled there only to prove clang takes it
# without a warning: plainly, without debug information (vesk_fuzz_instrument below).
option(VESK_FUZZ "Compile the fuzz targets' code with fuzzing coverage and sanitizers (clang)" OFF)
if(VESK_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "VESK_FUZZ needs clang: CC=clang CXX=clang++ cmake -DVESK_FUZZ=ON ...")
endif()

add_library(vesk_build_flags INTERFACE)
target_compile_options(vesk_build_flags INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast>
  $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra>)
# GCC 12 warns wrongly about its own std::string code when a literal is put before a temporary
# string ("[" + std::string(name)) in an optimised build: -Wrestrict is off there (the Debug build
# keeps it, and its compiler cache).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(vesk_build_flags INTERFACE
    $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<NOT:$<CONFIG:Debug>>>:-Wno-restrict>)
endif()
if(VESK_WERROR)
  target_compile_options(vesk_build_flags INTERFACE -Werror)
endif()
if(VESK_SANITIZE)
  target_compile_options(vesk_build_flags INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(vesk_build_flags INTERFACE -fsanitize=address,undefined)
endif()

# ThreadSanitizer cannot share a process with AddressSanitizer: a tree of its own (build-tsan).
# Its runtime reads the suppressions of Qt's own noise from cmake/tsan.supp through TSAN_OPTIONS.
if(VESK_TSAN AND (VESK_SANITIZE OR VESK_FUZZ))
  message(FATAL_ERROR "VESK_TSAN excludes VESK_SANITIZE and VESK_FUZZ: configure a separate tree")
endif()
if(VESK_TSAN)
  target_compile_options(vesk_build_flags INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(vesk_build_flags INTERFACE -fsanitize=thread)
  # The suppressions are compiled into every test binary, so a test run by hand or by CTest
  # reads them without TSAN_OPTIONS.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/tsan.supp)
  file(READ ${CMAKE_CURRENT_LIST_DIR}/tsan.supp vesk_tsan_supp)
  set(VESK_TSAN_SUPPRESSIONS ${CMAKE_BINARY_DIR}/vesk_tsan_suppressions.cpp)
  # Preview and Print start the viewer and the print spooler from a threaded process; by default
  # the runtime ends such a child at once, so the printing tests could not run in this tree.
  set(vesk_tsan_options "extern \"C\" const char* __tsan_default_options();\nextern \"C\" const char* __tsan_default_options() { return \"die_after_fork=0\"; }\n")
  file(CONFIGURE OUTPUT ${VESK_TSAN_SUPPRESSIONS} CONTENT
    "// Generated from cmake/tsan.supp.\nextern \"C\" const char* __tsan_default_suppressions();\nextern \"C\" const char* __tsan_default_suppressions() { return R\"vesk(${vesk_tsan_supp})vesk\"; }\n${vesk_tsan_options}")
  # Programs the tests start (sample_report, the program itself) read them the same way.
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vesk_tsan_programs)
endif()

function(vesk_tsan_programs)
  vesk_all_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(sources ${target} SOURCES)
    if(type STREQUAL "EXECUTABLE" AND NOT "${VESK_TSAN_SUPPRESSIONS}" IN_LIST sources)
      target_sources(${target} PRIVATE ${VESK_TSAN_SUPPRESSIONS})
    endif()
  endforeach()
endfunction()

if(VESK_FUZZ)
  # Every binary links the sanitizer runtimes, so a plain program may use an instrumented library.
  target_link_options(vesk_build_flags INTERFACE -fsanitize=address,undefined)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vesk_fuzz_instrument)
endif()

# The targets of `dir` and of every folder below it.
function(vesk_all_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    vesk_all_targets(${sub} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Run once the whole tree is configured (VESK_FUZZ): the fuzz targets and every target of ours
# they link, directly or through others, get coverage, sanitizers and debug information; every
# other compiled target of ours is compiled without debug information.
function(vesk_fuzz_instrument)
  get_property(pending GLOBAL PROPERTY VESK_FUZZ_TARGETS)
  set(closure "")
  while(pending)
    list(POP_FRONT pending target)
    if(NOT TARGET ${target} OR target IN_LIST closure)
      continue()
    endif()
    get_target_property(imported ${target} IMPORTED)
    if(imported)
      continue()
    endif()
    list(APPEND closure ${target})
    get_target_property(type ${target} TYPE)
    set(deps "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(own ${target} LINK_LIBRARIES)
      if(own)
        list(APPEND deps ${own})
      endif()
    endif()
    get_target_property(iface ${target} INTERFACE_LINK_LIBRARIES)
    if(iface)
      list(APPEND deps ${iface})
    endif()
    foreach(dep IN LISTS deps)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" dep "${dep}")
      if(TARGET ${dep})
        list(APPEND pending ${dep})
      endif()
    endforeach()
  endwhile()
  vesk_all_targets(${CMAKE_SOURCE_DIR} all)
  foreach(target IN LISTS all)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    if(target IN_LIST closure)
      target_compile_options(${target} PRIVATE -g -fsanitize=fuzzer-no-link,address,undefined
        -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    else()
      target_compile_options(${target} PRIVATE -g0)
    endif()
  endforeach()
endfunction()

# Sanitizer flags also for targets that must stay quiet about warnings (fixtures, fuzz replays).
add_library(vesk_sanitize INTERFACE)
if(VESK_SANITIZE)
  target_compile_options(vesk_sanitize INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(vesk_sanitize INTERFACE -fsanitize=address,undefined)
endif()
if(VESK_TSAN)
  target_compile_options(vesk_sanitize INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(vesk_sanitize INTERFACE -fsanitize=thread)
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
  # Static helpers linked into a shared library (platform, duskel_core) stay its own business
  # instead of being exported again by every library that links them.
  if(NOT kind STREQUAL "STATIC")
    target_link_options(${name} PRIVATE LINKER:--exclude-libs,ALL)
  endif()
endfunction()

set(VESK_GROUP_TESTS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/VeskGroupTests.cmake)
# A sanitizer-instrumented binary takes a while to start (a Qt one most), so CTest runs the cases
# of a suite in one process, in parts of at most VESK_TEST_GROUP_SIZE cases; VESK_TEST_PER_CASE
# gives every case its own CTest entry and process instead (slower, for `ctest -R <case>`).
option(VESK_TEST_PER_CASE "One CTest entry (and process) per test case instead of per suite" OFF)
set(VESK_TEST_GROUP_SIZE 12 CACHE STRING "Most test cases CTest runs in one process")

# vesk_add_test(<name> SOURCES ... LIBS ... [ENV VAR=VALUE ...]): one GoogleTest binary of a
# library, registered into CTest suite by suite (case by case with VESK_TEST_PER_CASE), with the test-only helpers of platform_test_support
# ("platform/scoped_env.h"). Tests run from build/bin so fixtures and plug-ins
# resolve as they do for the program. TZ is UTC and LC_ALL C.UTF-8 in every test binary; the ENV
# entries and the working folder are compiled into the binary (CTest's ENVIRONMENT property does
# not survive test discovery as a list), so running a test binary by hand behaves the same.
function(vesk_add_test name)
  if(NOT VESK_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENV" ${ARGN})
  set(env_source ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cpp)
  set(env_text "// Generated by vesk_add_test: the test environment of ${name}.\nextern const char* const kVeskTestEnvironment[];\nconst char* const kVeskTestEnvironment[] = {\n")
  foreach(entry IN LISTS ARG_ENV)
    string(APPEND env_text "    R\"vesk(${entry})vesk\",\n")
  endforeach()
  string(APPEND env_text "    nullptr};\n")
  string(APPEND env_text "extern const char* const kVeskTestWorkingDirectory;\nconst char* const kVeskTestWorkingDirectory = R\"vesk(${VESK_BIN_DIR})vesk\";\n")
  file(CONFIGURE OUTPUT ${env_source} CONTENT "${env_text}")
  add_executable(${name} ${ARG_SOURCES} ${env_source} ${VESK_TEST_MAIN} ${VESK_TSAN_SUPPRESSIONS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} platform_test_support GTest::gtest GTest::gmock vesk_build_flags)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(VESK_TEST_PER_CASE)
    gtest_discover_tests(${name}
      WORKING_DIRECTORY ${VESK_BIN_DIR}
      DISCOVERY_TIMEOUT 60
      NO_PRETTY_VALUES
      TEST_PREFIX "${name}.")
    return()
  endif()
  # One CTest entry per suite (see VeskGroupTests.cmake), listed when the binary is built.
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND}
      -D TEST_EXECUTABLE=$<TARGET_FILE:${name}>
      -D TEST_PREFIX=${name}.
      -D WORKING_DIR=${VESK_BIN_DIR}
      -D GROUP_SIZE=${VESK_TEST_GROUP_SIZE}
      -D CTEST_FILE=${ctest_file}
      -P ${VESK_GROUP_TESTS_SCRIPT}
    BYPRODUCTS ${ctest_file}
    VERBATIM)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(WRITE ${include_file}
    "if(EXISTS [==[${ctest_file}]==])\n"
    "  include([==[${ctest_file}]==])\n"
    "else()\n"
    "  add_test([==[${name}_NOT_BUILT]==] [==[${name}_NOT_BUILT]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# vesk_add_screen_tests(<name> <prefix>): the SmallScreen tests of the test binary <name> once more
# on a 1024 x 768 screen (CTest test <prefix>_small_screen), on a 1366 x 768 one scaled by 1.5
# (<prefix>_scaled_screen) and on a 1024 x 600 netbook screen (<prefix>_netbook_screen), each in a
# process of its own: Qt picks its screen when the application starts. The screens are described
# in Vesk/shell/tests/screens.
function(vesk_add_screen_tests name prefix)
  if(NOT VESK_BUILD_TESTS)
    return()
  endif()
  set(screens ${CMAKE_SOURCE_DIR}/Vesk/shell/tests/screens)
  add_test(NAME ${prefix}_small_screen COMMAND ${name} --gtest_filter=SmallScreen.*)
  add_test(NAME ${prefix}_scaled_screen COMMAND ${name} --gtest_filter=SmallScreen.*)
  add_test(NAME ${prefix}_netbook_screen COMMAND ${name} --gtest_filter=SmallScreen.*)
  set_tests_properties(${prefix}_small_screen PROPERTIES ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen:configfile=${screens}/1024x768.json")
  set_tests_properties(${prefix}_scaled_screen PROPERTIES ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen:configfile=${screens}/1366x768.json;QT_SCALE_FACTOR=1.5")
  set_tests_properties(${prefix}_netbook_screen PROPERTIES ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen:configfile=${screens}/1024x600.json")
  # The netbook screen once more on an X display with a window manager (<prefix>_framed_screen):
  # only there does the window get a frame of the window manager's, which must fit the screen too.
  find_program(VESK_XVFB_RUN xvfb-run)
  find_program(VESK_OPENBOX openbox)
  find_program(VESK_XPROP xprop)
  if(VESK_XVFB_RUN AND VESK_OPENBOX AND VESK_XPROP)
    add_test(NAME ${prefix}_framed_screen
      COMMAND ${VESK_XVFB_RUN} -a -s "-screen 0 1024x600x24" ${screens}/with_window_manager.sh
              $<TARGET_FILE:${name}> --gtest_filter=SmallScreen.*)
    set_tests_properties(${prefix}_framed_screen PROPERTIES ENVIRONMENT
      "QT_QPA_PLATFORM=xcb;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/Vesk/wizard/tests/xcb_leaks.supp")
  else()
    message(WARNING "xvfb-run, openbox or xprop missing: ${prefix}_framed_screen is not run (scripts/setup installs them)")
  endif()
endfunction()

# vesk_add_fuzz_target(<name> SOURCES ... [LIBS ...] [INCLUDES ...] CORPUS <dir>): a fuzz entry
# (LLVMFuzzerTestOneInput in SOURCES) over the libraries in LIBS. Every build makes
# build/tests/<name>_replay, which runs each file of the seed corpus through the entry and is the
# CTest test <name>_replay (run from build/bin); a clang build also makes the libFuzzer binary
# build/bin/<name>. Configure that tree with VESK_FUZZ=ON so the libraries carry coverage too.
# Both see the helpers of platform_test_support; a fuzz entry includes only its gtest-free ones
# (fuzz_scratch.h).
# With CORPUS_MAKER <sources> (over MAKER_LIBS, with MAKER_INCLUDES) it also makes the program
# build/tests/<stem>_make_corpus (<stem>: the name without its "_fuzz") and the target
# <name>_corpus, which rewrites the seed corpus: `cmake --build <dir> --target <name>_corpus`
# runs the program with the corpus folder, then MAKER_ARGS.
function(vesk_add_fuzz_target name)
  cmake_parse_arguments(ARG "" "CORPUS"
    "SOURCES;LIBS;INCLUDES;CORPUS_MAKER;MAKER_LIBS;MAKER_INCLUDES;MAKER_ARGS" ${ARGN})
  if(NOT ARG_SOURCES OR NOT ARG_CORPUS)
    message(FATAL_ERROR "vesk_add_fuzz_target(${name}) needs SOURCES and CORPUS")
  endif()
  if(ARG_CORPUS_MAKER)
    string(REGEX REPLACE "_fuzz$" "" stem ${name})
    set(maker ${stem}_make_corpus)
    add_executable(${maker} ${ARG_CORPUS_MAKER})
    target_include_directories(${maker} PRIVATE ${ARG_MAKER_INCLUDES})
    target_link_libraries(${maker} PRIVATE ${ARG_MAKER_LIBS} vesk_build_flags)
    set_target_properties(${maker} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_custom_target(${name}_corpus
      COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_CORPUS}
      COMMAND ${maker} ${ARG_CORPUS} ${ARG_MAKER_ARGS}
      DEPENDS ${maker})
  endif()
  add_executable(${name}_replay ${ARG_SOURCES} ${VESK_FUZZ_REPLAY_MAIN})
  target_include_directories(${name}_replay PRIVATE ${ARG_INCLUDES})
  target_link_libraries(${name}_replay PRIVATE ${ARG_LIBS} platform_test_support vesk_build_flags)
  set_target_properties(${name}_replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(VESK_BUILD_TESTS)
    add_test(NAME ${name}_replay COMMAND ${name}_replay ${ARG_CORPUS} WORKING_DIRECTORY ${VESK_BIN_DIR})
  endif()
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set_property(GLOBAL APPEND PROPERTY VESK_FUZZ_TARGETS ${name})
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${ARG_INCLUDES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} platform_test_support vesk_build_flags)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined
      -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VESK_BIN_DIR})
  endif()
endfunction()
