# Fuzzing of what a client takes from a server (reply decoders, public records, transact over
# arbitrary replies) and of message expansion: a libFuzzer target built with clang when it is
# present, and a replay of the seed corpus in fixtures/protocol_corpus that runs as a test under
# whatever compiler builds the rest.
set(PROTOCOL_FUZZ_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_protocol)
set(PROTOCOL_FUZZ_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/protocol_corpus)

add_executable(protocol_fuzz_replay ${PROTOCOL_FUZZ_DIR}/protocol_fuzz.cpp ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/replay_main.cpp)
target_link_libraries(protocol_fuzz_replay PRIVATE duskel_core vesk_build_flags)
set_target_properties(protocol_fuzz_replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
if(VESK_BUILD_TESTS)
  # From build/bin, where the shipped "ProgramResource.properties" gives the lookups real texts.
  add_test(NAME protocol_fuzz_replay COMMAND protocol_fuzz_replay ${PROTOCOL_FUZZ_CORPUS}
           WORKING_DIRECTORY ${VESK_BIN_DIR})
endif()

# Rewrites the seed corpus: cmake --build <dir> --target protocol_fuzz_corpus
add_executable(protocol_make_corpus ${PROTOCOL_FUZZ_DIR}/make_protocol_corpus.cpp)
target_link_libraries(protocol_make_corpus PRIVATE duskel_core vesk_build_flags)
set_target_properties(protocol_make_corpus PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_custom_target(protocol_fuzz_corpus
  COMMAND protocol_make_corpus ${PROTOCOL_FUZZ_CORPUS}
  DEPENDS protocol_make_corpus)

# The libFuzzer binary itself (build/bin/protocol_fuzz; run it from build/bin), compiled by clang
# directly so that a gcc build can still make it: cmake --build <dir> --target protocol_fuzz
find_program(VESK_CLANGXX NAMES clang++ clang++-18 clang++-17 clang++-16 clang++-15 clang++-14)
if(VESK_CLANGXX)
  file(GLOB PROTOCOL_FUZZ_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/../protocol/*.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/../client/*.cpp)
  set(PROTOCOL_FUZZ_PLATFORM ${PROJECT_SOURCE_DIR}/platform)
  list(APPEND PROTOCOL_FUZZ_SOURCES
    ${PROTOCOL_FUZZ_PLATFORM}/src/paths.cpp
    ${PROTOCOL_FUZZ_PLATFORM}/src/text.cpp
    ${PROTOCOL_FUZZ_PLATFORM}/src/systemtime.cpp
    ${PROTOCOL_FUZZ_DIR}/protocol_fuzz.cpp)
  add_custom_command(OUTPUT ${VESK_BIN_DIR}/protocol_fuzz
    COMMAND ${VESK_CLANGXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
            -fno-sanitize-recover=undefined
            -I${CMAKE_CURRENT_SOURCE_DIR}/.. -I${CMAKE_CURRENT_SOURCE_DIR}/../include
            -I${PROTOCOL_FUZZ_PLATFORM}/include
            ${PROTOCOL_FUZZ_SOURCES} -ldl -o ${VESK_BIN_DIR}/protocol_fuzz
    DEPENDS ${PROTOCOL_FUZZ_SOURCES}
    COMMENT "Building the protocol fuzzer with ${VESK_CLANGXX}"
    VERBATIM)
  add_custom_target(protocol_fuzz DEPENDS ${VESK_BIN_DIR}/protocol_fuzz)
endif()
