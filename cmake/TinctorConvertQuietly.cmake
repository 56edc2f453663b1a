# cmake -DTOOL=... -DSOURCE=... -DOUTPUT=... -DTEXTURE=... -P TinctorConvertQuietly.cmake
#
# Run by tinctor_add_textures only after TINCTOR has failed with its words sent to the null
# device: runs it once more to have them, shows them, and fails the step. A failure of the tool
# leaves the old output as it was, so the second run meets what the first met.
execute_process(COMMAND "${TOOL}" "${SOURCE}" "${OUTPUT}"
                RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
string(REGEX REPLACE "\n$" "" said "${said}")  # message() ends the line itself
message(NOTICE "${said}")
if(status EQUAL 0)
  message(FATAL_ERROR "TINCTOR failed on ${TEXTURE}, and converted it when run again")
endif()
# TINCTOR's own words for a source too short for a pixel are about memory; say what it is.
if(EXISTS "${SOURCE}" AND NOT IS_DIRECTORY "${SOURCE}")
  file(SIZE "${SOURCE}" length)
  if(length LESS 3)
    message(FATAL_ERROR "tinctor_add_textures: ${TEXTURE}: ${SOURCE} holds ${length} bytes, less than one pixel of 3")
  endif()
endif()
message(FATAL_ERROR "TINCTOR could not convert ${TEXTURE}")
