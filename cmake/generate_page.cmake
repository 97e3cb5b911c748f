# Writes what "TOOL --generate=KIND" prints to OUT, whole or not at all;
# TABLE is the mode table whose format names the completion offers.
execute_process(COMMAND ${TOOL} --mode-table=${TABLE} --generate=${KIND} OUTPUT_FILE ${OUT}.part
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUT}.part)
  message(FATAL_ERROR "${TOOL} --generate=${KIND} failed: ${status}")
endif()
file(RENAME ${OUT}.part ${OUT})
