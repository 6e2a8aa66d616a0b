# The C API read benchmark (not a test): builds duskel_api_bench beside the library it loads.
# Run from build/bin of a Release build without sanitizers: ./duskel_api_bench [folder] [--items N]
if(VESK_BUILD_BENCHMARKS AND TARGET quvo_writer AND TARGET duskelcapi)
  add_executable(duskel_api_bench ${CMAKE_CURRENT_SOURCE_DIR}/api_bench/api_bench.cpp)
  target_include_directories(duskel_api_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(duskel_api_bench PRIVATE quvo_writer platform platform_test_support vesk_build_flags ${CMAKE_DL_LIBS})
  target_include_directories(duskel_api_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../include)
  add_dependencies(duskel_api_bench duskelcapi)
endif()
