# Fuzzing of the request entry of the history-file server: request_fuzz with clang
# (build/bin/request_fuzz -max_len=2048 <work folder> duskelcapi/tests/request_fuzz/corpus), and
# the replay of its seed corpus as a test in every build.
set(DUSKEL_REQUEST_FUZZ_DIR ${CMAKE_CURRENT_SOURCE_DIR}/request_fuzz)

vesk_add_fuzz_target(request_fuzz SOURCES ${DUSKEL_REQUEST_FUZZ_DIR}/request_fuzz.cpp
  LIBS duskel_core quvo_writer CORPUS ${DUSKEL_REQUEST_FUZZ_DIR}/corpus)
