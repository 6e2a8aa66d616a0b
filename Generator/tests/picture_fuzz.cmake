# Fuzzing of the picture decoders: the shared fuzz-target recipe (a replay of the seed corpus that
# runs as a test, the libFuzzer binary in a clang tree) and picture_fuzz_corpus, which rewrites the
# corpus. The corpus writer compiles TestFiles.cpp itself because the fuzz tree builds no tests and
# so has no generator_test_support.
set(PICTURE_FUZZ_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fuzz)
vesk_add_fuzz_target(picture_fuzz SOURCES ${PICTURE_FUZZ_DIR}/picture_fuzz.cpp LIBS Generator
  CORPUS ${PICTURE_FUZZ_DIR}/corpus
  CORPUS_MAKER ${PICTURE_FUZZ_DIR}/make_corpus.cpp ${CMAKE_CURRENT_SOURCE_DIR}/TestFiles.cpp
  MAKER_LIBS JPEG::JPEG GIF::GIF PkgConfig::GENERATOR_DRAWING)
