# Fuzzing of what a peer sends (frames, requests, replies and the command and result streams
# inside them): a libFuzzer target built with clang when it is present, and a replay of the seed
# corpus that runs as a test under whatever compiler builds the rest.
set(FARCALL_FUZZ_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz)
set(FARCALL_FUZZ_CORPUS ${FARCALL_FUZZ_DIR}/corpus)
set(FARCALL_REPLAY_MAIN ${PROJECT_SOURCE_DIR}/duskelcapi/tests/fuzz/replay_main.cpp)

add_executable(farcall_fuzz_replay ${FARCALL_FUZZ_DIR}/farcall_fuzz.cpp ${FARCALL_REPLAY_MAIN})
target_link_libraries(farcall_fuzz_replay PRIVATE Farcall vesk_build_flags)
set_target_properties(farcall_fuzz_replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
if(VESK_BUILD_TESTS)
  add_test(NAME farcall_fuzz_replay COMMAND farcall_fuzz_replay ${FARCALL_FUZZ_CORPUS} WORKING_DIRECTORY ${VESK_BIN_DIR})
endif()

# Rewrites the seed corpus: cmake --build <dir> --target farcall_fuzz_corpus
add_executable(farcall_make_corpus ${FARCALL_FUZZ_DIR}/make_corpus.cpp)
target_link_libraries(farcall_make_corpus PRIVATE Farcall vesk_build_flags)
set_target_properties(farcall_make_corpus PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_custom_target(farcall_fuzz_corpus
  COMMAND ${CMAKE_COMMAND} -E make_directory ${FARCALL_FUZZ_CORPUS}
  COMMAND farcall_make_corpus ${FARCALL_FUZZ_CORPUS}
  DEPENDS farcall_make_corpus)

# The libFuzzer binary itself (build/bin/farcall_fuzz), compiled by clang directly so that a gcc
# build can still make it: cmake --build <dir> --target farcall_fuzz
find_program(VESK_CLANGXX NAMES clang++ clang++-18 clang++-17 clang++-16 clang++-15 clang++-14)
if(VESK_CLANGXX)
  file(GLOB FARCALL_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  list(APPEND FARCALL_FUZZ_SOURCES
    ${PROJECT_SOURCE_DIR}/Keelson/src/Uuid.cpp
    ${PROJECT_SOURCE_DIR}/platform/src/guid.cpp
    ${FARCALL_FUZZ_DIR}/farcall_fuzz.cpp)
  add_custom_command(OUTPUT ${VESK_BIN_DIR}/farcall_fuzz
    COMMAND ${VESK_CLANGXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
            -fno-sanitize-recover=undefined
            -I${CMAKE_CURRENT_SOURCE_DIR}/include -I${PROJECT_SOURCE_DIR}/Keelson/include
            -I${PROJECT_SOURCE_DIR}/platform/include
            ${FARCALL_FUZZ_SOURCES} -luuid -o ${VESK_BIN_DIR}/farcall_fuzz
    DEPENDS ${FARCALL_FUZZ_SOURCES}
    COMMENT "Building the remote-command fuzzer with ${VESK_CLANGXX}"
    VERBATIM)
  add_custom_target(farcall_fuzz DEPENDS ${VESK_BIN_DIR}/farcall_fuzz)
endif()
