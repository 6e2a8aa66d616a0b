# Fuzzing of the picture decoders, in the history-file fuzzer's pattern: a replay of the seed
# corpus that runs as a test, a target that rewrites the corpus, and the libFuzzer binary built by
# clang on demand: cmake --build <dir> --target picture_fuzz
set(PICTURE_FUZZ_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fuzz)
set(PICTURE_FUZZ_CORPUS ${PICTURE_FUZZ_DIR}/corpus)
set(FUZZ_REPLAY_MAIN ${CMAKE_SOURCE_DIR}/duskelcapi/tests/fuzz/replay_main.cpp)

if(VESK_BUILD_TESTS AND EXISTS ${FUZZ_REPLAY_MAIN})
  add_executable(picture_fuzz_replay ${PICTURE_FUZZ_DIR}/picture_fuzz.cpp ${FUZZ_REPLAY_MAIN})
  target_link_libraries(picture_fuzz_replay PRIVATE Generator vesk_build_flags)
  set_target_properties(picture_fuzz_replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME picture_fuzz_replay COMMAND picture_fuzz_replay ${PICTURE_FUZZ_CORPUS} WORKING_DIRECTORY ${VESK_BIN_DIR})
endif()

add_executable(picture_make_corpus EXCLUDE_FROM_ALL ${PICTURE_FUZZ_DIR}/make_corpus.cpp ${CMAKE_CURRENT_SOURCE_DIR}/TestFiles.cpp)
target_link_libraries(picture_make_corpus PRIVATE JPEG::JPEG PkgConfig::GENERATOR_DRAWING vesk_build_flags)
set_target_properties(picture_make_corpus PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_custom_target(picture_fuzz_corpus
  COMMAND picture_make_corpus ${PICTURE_FUZZ_CORPUS}
  DEPENDS picture_make_corpus)

find_program(VESK_CLANGXX NAMES clang++ clang++-18 clang++-17 clang++-16 clang++-15 clang++-14)
if(VESK_CLANGXX)
  set(PICTURE_FUZZ_SOURCES ${PICTURE_FUZZ_DIR}/picture_fuzz.cpp ${CMAKE_CURRENT_SOURCE_DIR}/../src/Picture.cpp)
  add_custom_command(OUTPUT ${VESK_BIN_DIR}/picture_fuzz
    COMMAND ${VESK_CLANGXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
            -fno-sanitize-recover=undefined
            -I${CMAKE_CURRENT_SOURCE_DIR}/../include -I${CMAKE_CURRENT_SOURCE_DIR}/../src
            ${GENERATOR_DRAWING_CFLAGS} ${PICTURE_FUZZ_SOURCES} ${GENERATOR_DRAWING_LDFLAGS} -ljpeg
            -o ${VESK_BIN_DIR}/picture_fuzz
    DEPENDS ${PICTURE_FUZZ_SOURCES}
    COMMENT "Building the picture fuzzer with ${VESK_CLANGXX}"
    VERBATIM)
  add_custom_target(picture_fuzz DEPENDS ${VESK_BIN_DIR}/picture_fuzz)
endif()
