# Fuzzing of the picture decoders: the shared fuzz-target recipe (a replay of the seed corpus that
# runs as a test, the libFuzzer binary in a clang tree) and a target that rewrites the corpus.
set(PICTURE_FUZZ_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fuzz)
set(PICTURE_FUZZ_CORPUS ${PICTURE_FUZZ_DIR}/corpus)
vesk_add_fuzz_target(picture_fuzz SOURCES ${PICTURE_FUZZ_DIR}/picture_fuzz.cpp LIBS Generator
  CORPUS ${PICTURE_FUZZ_CORPUS})

add_executable(picture_make_corpus EXCLUDE_FROM_ALL ${PICTURE_FUZZ_DIR}/make_corpus.cpp ${CMAKE_CURRENT_SOURCE_DIR}/TestFiles.cpp)
target_link_libraries(picture_make_corpus PRIVATE JPEG::JPEG GIF::GIF PkgConfig::GENERATOR_DRAWING vesk_build_flags)
set_target_properties(picture_make_corpus PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_custom_target(picture_fuzz_corpus
  COMMAND picture_make_corpus ${PICTURE_FUZZ_CORPUS}
  DEPENDS picture_make_corpus)
