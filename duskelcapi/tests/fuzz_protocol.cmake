# Fuzzing of what a client takes from a server (reply decoders, public records, transact over
# arbitrary replies) and of message expansion: protocol_fuzz with clang (run it from build/bin,
# where "ProgramResource.properties" gives the lookups real texts), and the replay of the seed
# corpus in fixtures/protocol_corpus as a test in every build.
set(PROTOCOL_FUZZ_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_protocol)
set(PROTOCOL_FUZZ_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/protocol_corpus)

vesk_add_fuzz_target(protocol_fuzz SOURCES ${PROTOCOL_FUZZ_DIR}/protocol_fuzz.cpp LIBS duskel_core
  CORPUS ${PROTOCOL_FUZZ_CORPUS})

# Rewrites the seed corpus: cmake --build <dir> --target protocol_fuzz_corpus
add_executable(protocol_make_corpus ${PROTOCOL_FUZZ_DIR}/make_protocol_corpus.cpp)
target_link_libraries(protocol_make_corpus PRIVATE duskel_core vesk_build_flags)
set_target_properties(protocol_make_corpus PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_custom_target(protocol_fuzz_corpus
  COMMAND protocol_make_corpus ${PROTOCOL_FUZZ_CORPUS}
  DEPENDS protocol_make_corpus)
