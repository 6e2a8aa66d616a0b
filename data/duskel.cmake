# Message texts of the history-file access library: "ProgramResource.properties" lies beside
# duskelcapi.so in build/bin, where the library looks for it.
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/ProgramResource.properties
               ${VESK_BIN_DIR}/ProgramResource.properties COPYONLY)
