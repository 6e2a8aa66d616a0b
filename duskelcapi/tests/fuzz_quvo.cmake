# Fuzzing of the history-file decoders (stream, records, slice reader): quvo_fuzz with clang,
# and the replay of its seed corpus, made by the test writer, as a test in every build;
# quvo_fuzz_corpus rewrites that corpus.
set(QUVO_FUZZ_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fuzz)

vesk_add_fuzz_target(quvo_fuzz SOURCES ${QUVO_FUZZ_DIR}/quvo_fuzz.cpp LIBS duskel_core
  CORPUS ${QUVO_FUZZ_DIR}/corpus
  CORPUS_MAKER ${QUVO_FUZZ_DIR}/make_corpus.cpp MAKER_LIBS quvo_writer)
