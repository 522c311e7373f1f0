# The report's method section is docs/model.md: its text is compiled into the
# report as a raw string literal in a generated header, so that the report
# needs neither the source tree nor the network when it runs.
set(PLUMEX_MODEL_TEXT_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated)
set(PLUMEX_MODEL_TEXT ${PLUMEX_MODEL_TEXT_DIR}/report/model_text.inc)
add_custom_command(
  OUTPUT ${PLUMEX_MODEL_TEXT}
  COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_CURRENT_SOURCE_DIR}/docs/model.md -DOUT=${PLUMEX_MODEL_TEXT}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/src/report/embed_text.cmake
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/docs/model.md ${CMAKE_CURRENT_SOURCE_DIR}/src/report/embed_text.cmake
  COMMENT "Embedding docs/model.md in the report")
target_sources(plumex_report PRIVATE ${PLUMEX_MODEL_TEXT})
target_include_directories(plumex_report PRIVATE ${PLUMEX_MODEL_TEXT_DIR})
