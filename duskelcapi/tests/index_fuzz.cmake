# Fuzzing of the index file found inside a history folder ("quvoindex.dat"): index_fuzz with clang,
# and the replay of its seed corpus as a test in every build; index_fuzz_corpus rewrites that
# corpus from the shipped sample survey.
set(INDEX_FUZZ_DIR ${CMAKE_CURRENT_SOURCE_DIR}/index_fuzz)

vesk_add_fuzz_target(index_fuzz SOURCES ${INDEX_FUZZ_DIR}/index_fuzz.cpp LIBS duskel_core
  CORPUS ${INDEX_FUZZ_DIR}/corpus
  CORPUS_MAKER ${INDEX_FUZZ_DIR}/make_corpus.cpp MAKER_LIBS duskel_core
  MAKER_ARGS ${CMAKE_SOURCE_DIR}/samples/survey)
