# The computer player's game of 32,000 passes (it reaches world 20 and more),
# recorded for the ARM tests: autoplay stops at the pass limit with status 3.
execute_process(COMMAND ${AUTOPLAY} --record ${OUT} --worlds 99 --frames 32000 --data ${DATA}
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
file(STRINGS ${OUT} lines REGEX "^[0-9]")
set(passes 0)
foreach(line IN LISTS lines)
  string(REGEX MATCH "^[0-9]+" n "${line}")
  math(EXPR passes "${passes} + ${n}")
endforeach()
if(NOT passes EQUAL 32000)
  message(FATAL_ERROR "autoplay (status ${status}) recorded ${passes} passes, not 32000: ${err}")
endif()
message(STATUS "long game: ${passes} passes")
