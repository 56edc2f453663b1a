# tinctor_add_textures(<target> OUTPUT_DIR <dir> SOURCES <file>... [OUTPUTS_VARIABLE <var>])
#
# Adds <target>, built by default, that converts each source with tinctor::TINCTOR to
# <dir>/<source name without its last extension>.rgba16: one custom command per file, depending
# on its source and on the tool, so that a rebuild converts only what changed and a new tool
# converts everything again. The tool's banner and success line are kept out of the build log;
# a failure's message shows, and the build fails with the old output left exactly as it was, so
# the next build tries again. The outputs are in the target's TINCTOR_OUTPUTS property and,
# with OUTPUTS_VARIABLE, in that variable.
#
# A relative OUTPUT_DIR is taken from the current binary folder, relative sources from the
# current source folder.

set(_tinctor_textures_dir "${CMAKE_CURRENT_LIST_DIR}")

function(tinctor_add_textures target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "OUTPUT_DIR;OUTPUTS_VARIABLE" "SOURCES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tinctor_add_textures: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_OUTPUT_DIR OR NOT arg_SOURCES)
    message(FATAL_ERROR "tinctor_add_textures: needs OUTPUT_DIR and at least one of SOURCES")
  endif()
  if(NOT TARGET tinctor::TINCTOR)
    message(FATAL_ERROR "tinctor_add_textures: tinctor::TINCTOR is not defined (find_package(tinctor))")
  endif()
  get_filename_component(output_dir "${arg_OUTPUT_DIR}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  file(MAKE_DIRECTORY "${output_dir}")

  # Quiet unless it fails. A POSIX shell costs next to nothing per texture; elsewhere CMake's
  # own script mode does the same. (No semicolon: it would split the command into a list.)
  if(CMAKE_HOST_UNIX)
    set(quiet sh -c [[said=$("$0" "$1" "$2") || ! printf '%s\n' "$said"]])
  else()
    set(quiet "${CMAKE_COMMAND}" -P "${_tinctor_textures_dir}/TinctorConvertQuietly.cmake")
  endif()

  set(outputs "")
  foreach(source IN LISTS arg_SOURCES)
    get_filename_component(source_path "${source}" ABSOLUTE)
    get_filename_component(stem "${source}" NAME_WLE)
    set(output "${output_dir}/${stem}.rgba16")
    if(output IN_LIST outputs)
      message(FATAL_ERROR "tinctor_add_textures: two sources make ${output}")
    endif()
    add_custom_command(OUTPUT "${output}"
      COMMAND ${quiet} "$<TARGET_FILE:tinctor::TINCTOR>" "${source_path}" "${output}"
      DEPENDS "${source_path}" "$<TARGET_FILE:tinctor::TINCTOR>"
      COMMENT "Converting ${stem} to texels"
      VERBATIM)
    list(APPEND outputs "${output}")
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
  # From the build tree the tool is built here too, and must be built first.
  get_target_property(tool tinctor::TINCTOR ALIASED_TARGET)
  if(tool)
    add_dependencies(${target} ${tool})
  endif()
  set_target_properties(${target} PROPERTIES TINCTOR_OUTPUTS "${outputs}")
  if(arg_OUTPUTS_VARIABLE)
    set(${arg_OUTPUTS_VARIABLE} "${outputs}" PARENT_SCOPE)
  endif()
endfunction()
