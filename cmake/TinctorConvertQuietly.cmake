# cmake -P TinctorConvertQuietly.cmake TOOL SOURCE OUTPUT: runs the tool, and shows what it
# said only when it fails. For hosts without a POSIX shell.
execute_process(COMMAND "${CMAKE_ARGV3}" "${CMAKE_ARGV4}" "${CMAKE_ARGV5}"
                RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${said}")
endif()
