# Fuzzing of the index file found inside a history folder ("quvoindex.dat"): index_fuzz with clang,
# and the replay of its seed corpus as a test in every build.
set(INDEX_FUZZ_DIR ${CMAKE_CURRENT_SOURCE_DIR}/index_fuzz)
set(INDEX_FUZZ_CORPUS ${INDEX_FUZZ_DIR}/corpus)

vesk_add_fuzz_target(index_fuzz SOURCES ${INDEX_FUZZ_DIR}/index_fuzz.cpp LIBS duskel_core CORPUS ${INDEX_FUZZ_CORPUS})

# Rewrites the seed corpus from the shipped sample survey: cmake --build <dir> --target index_fuzz_corpus
add_executable(index_make_corpus ${INDEX_FUZZ_DIR}/make_corpus.cpp)
target_link_libraries(index_make_corpus PRIVATE duskel_core vesk_build_flags)
set_target_properties(index_make_corpus PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_custom_target(index_fuzz_corpus
  COMMAND ${CMAKE_COMMAND} -E make_directory ${INDEX_FUZZ_CORPUS}
  COMMAND index_make_corpus ${INDEX_FUZZ_CORPUS} ${CMAKE_SOURCE_DIR}/samples/survey
  DEPENDS index_make_corpus)
