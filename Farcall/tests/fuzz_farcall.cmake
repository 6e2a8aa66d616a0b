# Fuzzing of what a peer sends (frames, requests, replies and the command and result streams
# inside them): farcall_fuzz with clang, and the replay of its seed corpus as a test in every
# build.
set(FARCALL_FUZZ_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz)
set(FARCALL_FUZZ_CORPUS ${FARCALL_FUZZ_DIR}/corpus)

vesk_add_fuzz_target(farcall_fuzz SOURCES ${FARCALL_FUZZ_DIR}/farcall_fuzz.cpp LIBS Farcall CORPUS ${FARCALL_FUZZ_CORPUS})

# Rewrites the seed corpus: cmake --build <dir> --target farcall_fuzz_corpus
add_executable(farcall_make_corpus ${FARCALL_FUZZ_DIR}/make_corpus.cpp)
target_link_libraries(farcall_make_corpus PRIVATE Farcall vesk_build_flags)
set_target_properties(farcall_make_corpus PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_custom_target(farcall_fuzz_corpus
  COMMAND ${CMAKE_COMMAND} -E make_directory ${FARCALL_FUZZ_CORPUS}
  COMMAND farcall_make_corpus ${FARCALL_FUZZ_CORPUS}
  DEPENDS farcall_make_corpus)
