# Makes the default net afresh and compares it byte for byte with the shipped
# one. Arguments: -DGENERATOR=... -DSHIPPED=... -DFRESH=...
execute_process(COMMAND ${GENERATOR} ${FRESH} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the generator failed (${rc}): ${out}${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SHIPPED} ${FRESH} RESULT_VARIABLE same)
file(REMOVE ${FRESH})
if(NOT same EQUAL 0)
  message(FATAL_ERROR "a fresh generation differs from ${SHIPPED}: make it again (res/ocr/README) and commit it")
endif()
message(STATUS "${out}")
