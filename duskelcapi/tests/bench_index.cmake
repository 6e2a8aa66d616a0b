# Timing program of the history index (not a test): bench_duskel_index in build/bin.
if(VESK_BUILD_BENCHMARKS AND TARGET duskel_core AND TARGET quvo_writer)
  add_executable(bench_duskel_index ${CMAKE_CURRENT_LIST_DIR}/bench_index.cpp)
  target_link_libraries(bench_duskel_index PRIVATE duskel_core quvo_writer platform_test_support vesk_build_flags)
  set_target_properties(bench_duskel_index PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VESK_BIN_DIR})
endif()
