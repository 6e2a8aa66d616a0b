# Builds the configuration database template "vesk.tmpl" in build/bin (target vesk_tmpl).
# It runs the texts vesk_<number>_*.sql in name order (schema before rows); other vesk_* texts
# (another schema's, for instance) stay out of it.
find_program(VESK_SQLITE3 sqlite3 REQUIRED)
file(GLOB VESK_TMPL_SQL CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/vesk_[0-9]*.sql)
list(SORT VESK_TMPL_SQL)
set(VESK_TMPL_SQL ${VESK_TMPL_SQL} CACHE INTERNAL "SQL texts of vesk.tmpl, in the order they run")

set(vesk_tmpl ${VESK_BIN_DIR}/vesk.tmpl)
# All texts run in one transaction: a commit per statement makes the build wait on the disk.
set(vesk_reads "BEGIN;")
foreach(sql IN LISTS VESK_TMPL_SQL)
  list(APPEND vesk_reads ".read '${sql}'")
endforeach()
# Then the upgrade steps (VeskDb/CMakeLists.txt lists them), so a new data folder starts at the
# last step, with the step stored as SQLite's user_version.
foreach(sql IN LISTS VESK_STEP_SQL)
  list(APPEND vesk_reads ".read '${sql}'")
endforeach()
list(LENGTH VESK_STEP_SQL vesk_steps)
if(vesk_steps GREATER 0)
  list(APPEND vesk_reads "PRAGMA user_version = ${vesk_steps};")
endif()
list(APPEND vesk_reads "COMMIT;")
# Built beside the result and renamed into place, so a failed build never leaves half a file.
add_custom_command(OUTPUT ${vesk_tmpl}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${vesk_tmpl}.part
  COMMAND ${VESK_SQLITE3} -bail ${vesk_tmpl}.part ${vesk_reads}
  COMMAND ${CMAKE_COMMAND} -E rename ${vesk_tmpl}.part ${vesk_tmpl}
  DEPENDS ${VESK_TMPL_SQL} ${VESK_STEP_SQL}
  COMMENT "Building vesk.tmpl from the configuration SQL"
  VERBATIM)
add_custom_target(vesk_tmpl ALL DEPENDS ${vesk_tmpl})
