# Writes what "TOOL --generate=KIND" prints to OUT, whole or not at all.
execute_process(COMMAND ${TOOL} --generate=${KIND} OUTPUT_FILE ${OUT}.part RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUT}.part)
  message(FATAL_ERROR "${TOOL} --generate=${KIND} failed: ${status}")
endif()
file(RENAME ${OUT}.part ${OUT})
