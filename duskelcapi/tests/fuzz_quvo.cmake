# Fuzzing of the history-file decoders: a libFuzzer target built with clang when it is present,
# a seed corpus made by the test writer, and a replay of that corpus that runs as a test under
# whatever compiler builds the rest.
set(QUVO_FUZZ_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fuzz)
set(QUVO_FUZZ_CORPUS ${QUVO_FUZZ_DIR}/corpus)

add_executable(quvo_fuzz_replay ${QUVO_FUZZ_DIR}/quvo_fuzz.cpp ${QUVO_FUZZ_DIR}/replay_main.cpp)
target_link_libraries(quvo_fuzz_replay PRIVATE duskel_core vesk_build_flags)
set_target_properties(quvo_fuzz_replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
if(VESK_BUILD_TESTS)
  add_test(NAME quvo_fuzz_replay COMMAND quvo_fuzz_replay ${QUVO_FUZZ_CORPUS} WORKING_DIRECTORY ${VESK_BIN_DIR})
endif()

# Rewrites the seed corpus: cmake --build <dir> --target quvo_fuzz_corpus
if(TARGET quvo_writer)
  add_executable(quvo_make_corpus ${QUVO_FUZZ_DIR}/make_corpus.cpp)
  target_link_libraries(quvo_make_corpus PRIVATE quvo_writer vesk_build_flags)
  set_target_properties(quvo_make_corpus PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_custom_target(quvo_fuzz_corpus
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QUVO_FUZZ_CORPUS}
    COMMAND quvo_make_corpus ${QUVO_FUZZ_CORPUS}
    DEPENDS quvo_make_corpus)
endif()

# The libFuzzer binary itself (build/bin/quvo_fuzz), compiled by clang directly so that a gcc
# build can still make it: cmake --build <dir> --target quvo_fuzz
find_program(VESK_CLANGXX NAMES clang++ clang++-18 clang++-17 clang++-16 clang++-15 clang++-14)
if(VESK_CLANGXX)
  file(GLOB QUVO_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/../format/*.cpp)
  list(APPEND QUVO_FUZZ_SOURCES ${QUVO_FUZZ_DIR}/quvo_fuzz.cpp)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/../reader/quvo_reader.cpp)
    list(APPEND QUVO_FUZZ_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/../reader/quvo_reader.cpp)
  endif()
  add_custom_command(OUTPUT ${VESK_BIN_DIR}/quvo_fuzz
    COMMAND ${VESK_CLANGXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
            -fno-sanitize-recover=undefined
            -I${CMAKE_CURRENT_SOURCE_DIR}/.. -I${CMAKE_CURRENT_SOURCE_DIR}/../include
            ${QUVO_FUZZ_SOURCES} -o ${VESK_BIN_DIR}/quvo_fuzz
    DEPENDS ${QUVO_FUZZ_SOURCES}
    COMMENT "Building the history-file fuzzer with ${VESK_CLANGXX}"
    VERBATIM)
  add_custom_target(quvo_fuzz DEPENDS ${VESK_BIN_DIR}/quvo_fuzz)
endif()
