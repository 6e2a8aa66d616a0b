# Fuzzing of what a client takes from a server (reply decoders, public records, transact over
# arbitrary replies) and of message expansion: protocol_fuzz with clang (run it from build/bin,
# where "ProgramResource.properties" gives the lookups real texts), and the replay of the seed
# corpus in fixtures/protocol_corpus as a test in every build; protocol_fuzz_corpus rewrites it.
set(PROTOCOL_FUZZ_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_protocol)

vesk_add_fuzz_target(protocol_fuzz SOURCES ${PROTOCOL_FUZZ_DIR}/protocol_fuzz.cpp LIBS duskel_core
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/protocol_corpus
  CORPUS_MAKER ${PROTOCOL_FUZZ_DIR}/make_protocol_corpus.cpp MAKER_LIBS duskel_core)
