# Fuzzing over a folder of several history files (file set, joining, set reader, index
# extraction): folder_fuzz with clang, and the replay of its seed corpus as a test in every build;
# folder_fuzz_corpus rewrites that corpus from the test writer.
set(FOLDER_FUZZ_DIR ${CMAKE_CURRENT_SOURCE_DIR}/folder_fuzz)

vesk_add_fuzz_target(folder_fuzz SOURCES ${FOLDER_FUZZ_DIR}/folder_fuzz.cpp LIBS duskel_core
  INCLUDES ${FOLDER_FUZZ_DIR} CORPUS ${FOLDER_FUZZ_DIR}/corpus
  CORPUS_MAKER ${FOLDER_FUZZ_DIR}/make_corpus.cpp MAKER_LIBS quvo_writer MAKER_INCLUDES ${FOLDER_FUZZ_DIR})
