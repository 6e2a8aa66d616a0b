# Lexicon.mdb in build/bin, built from lexicon_ui.csv (table "UI") and lexicon_report.csv
# (table "Report"): one row per text key, one column per language, English first.
if(TARGET lexicon_build)
  set(VESK_LEXICON_CSV
    ${CMAKE_CURRENT_LIST_DIR}/lexicon_ui.csv
    ${CMAKE_CURRENT_LIST_DIR}/lexicon_report.csv)
  add_custom_command(
    OUTPUT ${VESK_BIN_DIR}/Lexicon.mdb
    COMMAND lexicon_build ${VESK_BIN_DIR}/Lexicon.mdb
            UI=${CMAKE_CURRENT_LIST_DIR}/lexicon_ui.csv
            Report=${CMAKE_CURRENT_LIST_DIR}/lexicon_report.csv
    DEPENDS lexicon_build ${VESK_LEXICON_CSV}
    COMMENT "Building Lexicon.mdb from the lexicon text"
    VERBATIM)
  add_custom_target(lexicon_database ALL DEPENDS ${VESK_BIN_DIR}/Lexicon.mdb)
  if(TARGET Lexicon_tests)
    add_dependencies(Lexicon_tests lexicon_database)
  endif()
endif()
