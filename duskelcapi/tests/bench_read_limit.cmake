# Timing program of the read time limit (not a test): bench_duskel_read_limit in build/bin.
if(VESK_BUILD_BENCHMARKS AND TARGET duskel_core AND TARGET quvo_writer)
  add_executable(bench_duskel_read_limit ${CMAKE_CURRENT_LIST_DIR}/bench_read_limit.cpp)
  target_link_libraries(bench_duskel_read_limit PRIVATE duskel_core quvo_writer platform_test_support vesk_build_flags)
  set_target_properties(bench_duskel_read_limit PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VESK_BIN_DIR})
endif()
