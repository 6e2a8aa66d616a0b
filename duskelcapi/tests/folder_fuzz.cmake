# Fuzzing over a folder of several history files (file set, joining, set reader, index
# extraction): folder_fuzz with clang, and the replay of its seed corpus as a test in every build.
set(FOLDER_FUZZ_DIR ${CMAKE_CURRENT_SOURCE_DIR}/folder_fuzz)
set(FOLDER_FUZZ_CORPUS ${FOLDER_FUZZ_DIR}/corpus)

vesk_add_fuzz_target(folder_fuzz SOURCES ${FOLDER_FUZZ_DIR}/folder_fuzz.cpp LIBS duskel_core
  INCLUDES ${FOLDER_FUZZ_DIR} CORPUS ${FOLDER_FUZZ_CORPUS})

# Rewrites the seed corpus: cmake --build <dir> --target folder_fuzz_corpus
if(TARGET quvo_writer)
  add_executable(folder_make_corpus ${FOLDER_FUZZ_DIR}/make_corpus.cpp)
  target_include_directories(folder_make_corpus PRIVATE ${FOLDER_FUZZ_DIR})
  target_link_libraries(folder_make_corpus PRIVATE quvo_writer vesk_build_flags)
  set_target_properties(folder_make_corpus PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_custom_target(folder_fuzz_corpus
    COMMAND ${CMAKE_COMMAND} -E make_directory ${FOLDER_FUZZ_CORPUS}
    COMMAND folder_make_corpus ${FOLDER_FUZZ_CORPUS}
    DEPENDS folder_make_corpus)
endif()
