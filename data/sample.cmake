# The sample survey ships with the program: its history files and its retained report go to
# "samples" in the program folder, from which the first start copies them into the data folder.
set(VESK_SAMPLE_SOURCE ${PROJECT_SOURCE_DIR}/samples)
file(GLOB VESK_SAMPLE_FILES CONFIGURE_DEPENDS ${VESK_SAMPLE_SOURCE}/survey/*.quvo)
set(VESK_SAMPLE_OUTPUTS)
foreach(file IN LISTS VESK_SAMPLE_FILES)
  get_filename_component(name ${file} NAME)
  add_custom_command(OUTPUT ${VESK_BIN_DIR}/samples/survey/${name}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} ${VESK_BIN_DIR}/samples/survey/${name}
    DEPENDS ${file} VERBATIM)
  list(APPEND VESK_SAMPLE_OUTPUTS ${VESK_BIN_DIR}/samples/survey/${name})
endforeach()
add_custom_command(OUTPUT "${VESK_BIN_DIR}/samples/Sample survey.veskrep"
  COMMAND ${CMAKE_COMMAND} -E copy_if_different "${VESK_SAMPLE_SOURCE}/Sample survey.veskrep"
          "${VESK_BIN_DIR}/samples/Sample survey.veskrep"
  DEPENDS "${VESK_SAMPLE_SOURCE}/Sample survey.veskrep" VERBATIM)
add_custom_target(vesk_sample_data ALL DEPENDS ${VESK_SAMPLE_OUTPUTS} "${VESK_BIN_DIR}/samples/Sample survey.veskrep")

# Installed beside the program as the build tree holds it; only the shipped files, never an index
# a run from the source tree may have left there.
install(FILES ${VESK_SAMPLE_FILES} DESTINATION lib/vesk/samples/survey)
install(FILES "${VESK_SAMPLE_SOURCE}/Sample survey.veskrep" DESTINATION lib/vesk/samples)
