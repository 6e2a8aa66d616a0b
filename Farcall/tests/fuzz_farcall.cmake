# Fuzzing of what a peer sends (frames, requests, replies and the command and result streams
# inside them): farcall_fuzz with clang, and the replay of its seed corpus as a test in every
# build; farcall_fuzz_corpus rewrites that corpus.
set(FARCALL_FUZZ_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz)

vesk_add_fuzz_target(farcall_fuzz SOURCES ${FARCALL_FUZZ_DIR}/farcall_fuzz.cpp LIBS Farcall
  CORPUS ${FARCALL_FUZZ_DIR}/corpus
  CORPUS_MAKER ${FARCALL_FUZZ_DIR}/make_corpus.cpp MAKER_LIBS Farcall)
