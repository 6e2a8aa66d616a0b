# Fuzzing of the request entry: a libFuzzer target built with clang when it is present, and a
# replay of the seed corpus that runs as a test under whatever compiler builds the rest.
set(DUSKEL_REQUEST_FUZZ_DIR ${CMAKE_CURRENT_SOURCE_DIR}/request_fuzz)

add_executable(request_fuzz_replay ${DUSKEL_REQUEST_FUZZ_DIR}/request_fuzz.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/replay_main.cpp)
target_link_libraries(request_fuzz_replay PRIVATE duskel_core quvo_writer vesk_build_flags)
set_target_properties(request_fuzz_replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
if(VESK_BUILD_TESTS)
  add_test(NAME request_fuzz_replay COMMAND request_fuzz_replay ${DUSKEL_REQUEST_FUZZ_DIR}/corpus
    WORKING_DIRECTORY ${VESK_BIN_DIR})
endif()

# The libFuzzer binary (build/bin/request_fuzz), compiled by clang directly so that a gcc build
# can still make it: cmake --build <dir> --target request_fuzz
# Run: build/bin/request_fuzz -max_len=2048 duskelcapi/tests/request_fuzz/corpus
find_program(VESK_CLANGXX NAMES clang++ clang++-18 clang++-17 clang++-16 clang++-15 clang++-14)
if(VESK_CLANGXX)
  set(DUSKEL_ROOT ${CMAKE_CURRENT_SOURCE_DIR}/..)
  file(GLOB DUSKEL_REQUEST_FUZZ_SOURCES CONFIGURE_DEPENDS
    ${DUSKEL_ROOT}/format/*.cpp ${DUSKEL_ROOT}/reader/*.cpp ${DUSKEL_ROOT}/index/*.cpp
    ${DUSKEL_ROOT}/protocol/*.cpp ${DUSKEL_ROOT}/server/*.cpp
    ${DUSKEL_ROOT}/../platform/src/text.cpp ${DUSKEL_ROOT}/../platform/src/systemtime.cpp
    ${DUSKEL_ROOT}/../platform/src/paths.cpp ${CMAKE_CURRENT_SOURCE_DIR}/writer/quvo_writer.cpp)
  list(APPEND DUSKEL_REQUEST_FUZZ_SOURCES ${DUSKEL_REQUEST_FUZZ_DIR}/request_fuzz.cpp)
  add_custom_command(OUTPUT ${VESK_BIN_DIR}/request_fuzz
    COMMAND ${VESK_CLANGXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
            -fno-sanitize-recover=undefined
            -I${DUSKEL_ROOT} -I${DUSKEL_ROOT}/include -I${DUSKEL_ROOT}/../platform/include
            -I${CMAKE_CURRENT_SOURCE_DIR}/writer
            ${DUSKEL_REQUEST_FUZZ_SOURCES} -lsqlite3 -lpthread -ldl -o ${VESK_BIN_DIR}/request_fuzz
    DEPENDS ${DUSKEL_REQUEST_FUZZ_SOURCES}
    COMMENT "Building the request fuzzer with ${VESK_CLANGXX}"
    VERBATIM)
  add_custom_target(request_fuzz DEPENDS ${VESK_BIN_DIR}/request_fuzz)
endif()
