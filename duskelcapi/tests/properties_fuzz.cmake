# Fuzzing of the properties file of recorder message texts ("ProgramResource.properties"):
# properties_fuzz with clang, and the replay of its seed corpus as a test in every build.
vesk_add_fuzz_target(properties_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/properties_fuzz/properties_fuzz.cpp
  LIBS duskel_core CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/properties_fuzz/corpus)
