# Fuzzing of the history-file decoders (stream, records, slice reader): quvo_fuzz with clang,
# and the replay of its seed corpus, made by the test writer, as a test in every build.
set(QUVO_FUZZ_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fuzz)
set(QUVO_FUZZ_CORPUS ${QUVO_FUZZ_DIR}/corpus)

vesk_add_fuzz_target(quvo_fuzz SOURCES ${QUVO_FUZZ_DIR}/quvo_fuzz.cpp LIBS duskel_core CORPUS ${QUVO_FUZZ_CORPUS})

# Rewrites the seed corpus: cmake --build <dir> --target quvo_fuzz_corpus
if(TARGET quvo_writer)
  add_executable(quvo_make_corpus ${QUVO_FUZZ_DIR}/make_corpus.cpp)
  target_link_libraries(quvo_make_corpus PRIVATE quvo_writer vesk_build_flags)
  set_target_properties(quvo_make_corpus PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_custom_target(quvo_fuzz_corpus
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QUVO_FUZZ_CORPUS}
    COMMAND quvo_make_corpus ${QUVO_FUZZ_CORPUS}
    DEPENDS quvo_make_corpus)
endif()
