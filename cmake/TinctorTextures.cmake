# tinctor_add_textures(<name> | TARGET <target>
#                      OUTPUT_DIR <dir> SOURCES <file>... [BASE_DIR <dir>]
#                      [IMPORT_OPTIONS <option>...] [OUTPUTS_VARIABLE <var>])
#
# Converts each source with tinctor::TINCTOR to <dir>/<its path below the base, without its last
# extension>.rgba16: art/env/walls/stone.png with BASE_DIR art becomes <dir>/env/walls/stone.rgba16.
# A .png source (any case) is first turned into TINCTOR's input by tinctor::tinctor-import (with
# IMPORT_OPTIONS, such as --dark=key); that input is kept below CMakeFiles, never in <dir>. Any
# other source is taken as raw 24-bit pixels.
#
# <name> adds a target of that name, built by default. TARGET adds the conversions to an existing
# target of the calling folder instead, as its sources: whatever depends on that target (linking it, add_dependencies,
# or a custom command naming it in DEPENDS) gets each texture converted exactly once, with every
# generator. (A target that only names the files, without depending on the target, may convert
# them again with Unix Makefiles, which repeats a custom command in every target of its folder
# that uses its output.)
#
# One custom command per step, depending on its source and on the program: a rebuild converts
# only what changed, and a new tool converts everything again. The build log names each texture
# by its path below the base. The tool's banner and success line stay out of the log; a failure
# shows the tool's message and fails the build with the old output left exactly as it was, so
# the next build tries again. The outputs are appended to the target's TINCTOR_OUTPUTS property
# and, with OUTPUTS_VARIABLE, set in that variable.
#
# Relative sources and BASE_DIR are taken from the current source folder (the base defaults to
# it), a relative OUTPUT_DIR from the current binary folder. A source outside the base, or two
# sources that would make one output (in one call or in any two calls of the project), stop the
# configure step with an error naming them.

function(tinctor_add_textures)
  if(ARGC LESS 1)
    message(FATAL_ERROR "tinctor_add_textures: needs a target name or TARGET <target>")
  endif()
  if(ARGV0 STREQUAL "TARGET")
    set(first 0)
  else()
    set(name "${ARGV0}")
    set(first 1)
  endif()
  cmake_parse_arguments(PARSE_ARGV ${first} arg ""
    "TARGET;OUTPUT_DIR;BASE_DIR;OUTPUTS_VARIABLE" "SOURCES;IMPORT_OPTIONS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tinctor_add_textures: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_OUTPUT_DIR OR NOT arg_SOURCES)
    message(FATAL_ERROR "tinctor_add_textures: needs OUTPUT_DIR and at least one of SOURCES")
  endif()
  if(first EQUAL 0)
    if(NOT arg_TARGET OR NOT TARGET "${arg_TARGET}")
      message(FATAL_ERROR "tinctor_add_textures: TARGET '${arg_TARGET}' is not a target")
    endif()
    # CMake attaches a custom command only to a target of the folder that adds it: elsewhere the
    # textures would silently never be made.
    get_target_property(target_folder "${arg_TARGET}" SOURCE_DIR)
    if(NOT target_folder STREQUAL CMAKE_CURRENT_SOURCE_DIR)
      message(FATAL_ERROR "tinctor_add_textures: TARGET ${arg_TARGET} is made in ${target_folder}; "
                          "call this there, or give a name of its own and use add_dependencies")
    endif()
    set(target "${arg_TARGET}")
  else()
    if(arg_TARGET)
      message(FATAL_ERROR "tinctor_add_textures: a name and TARGET ${arg_TARGET} both given; give one")
    endif()
    set(target "${name}")
  endif()
  if(NOT TARGET tinctor::TINCTOR)
    message(FATAL_ERROR "tinctor_add_textures: tinctor::TINCTOR is not defined (find_package(tinctor))")
  endif()

  cmake_path(ABSOLUTE_PATH arg_OUTPUT_DIR BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" NORMALIZE
             OUTPUT_VARIABLE output_dir)
  string(REGEX REPLACE "/+$" "" output_dir "${output_dir}")
  if(arg_BASE_DIR)
    set(base "${arg_BASE_DIR}")
  else()
    set(base "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  cmake_path(ABSOLUTE_PATH base BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
  # The importer's output, apart from the textures; one folder per output folder, as outputs are
  # unique across the project.
  string(MD5 output_key "${output_dir}")
  string(SUBSTRING "${output_key}" 0 12 output_key)
  set(private_dir "${CMAKE_BINARY_DIR}/CMakeFiles/tinctor/${output_key}")

  set(tool "$<TARGET_FILE:tinctor::TINCTOR>")
  # Quiet unless it fails, at no more cost than the bare command: the tool's words go to the null
  # device, and only when it has failed does a script run it again to show them. A redirection
  # and || mean the same in a POSIX shell and in cmd.exe. Keeping the words instead costs: 600
  # small textures (bench/texture_build.sh) took 1.14 times the bare command's build when the
  # shell captured them ($(...) makes dash fork where it would vfork), 1.09 (tmpfs) to 1.15
  # (disk) with a log file per texture, against 0.99 to 1.02 this way.
  if(CMAKE_HOST_WIN32)
    set(null NUL)
  else()
    set(null /dev/null)
  endif()
  set(outputs "")
  set(outside "")
  set(needs_importer FALSE)
  foreach(source IN LISTS arg_SOURCES)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE
               OUTPUT_VARIABLE source_path)
    cmake_path(IS_PREFIX base "${source_path}" NORMALIZE inside)
    if(NOT inside)
      list(APPEND outside "${source}")
      continue()
    endif()
    cmake_path(RELATIVE_PATH source_path BASE_DIRECTORY "${base}" OUTPUT_VARIABLE relative)
    cmake_path(REMOVE_EXTENSION relative LAST_ONLY OUTPUT_VARIABLE stem_path)
    set(output "${output_dir}/${stem_path}.rgba16")

    get_property(earlier GLOBAL PROPERTY "TINCTOR_TEXTURE_SOURCE ${output}")
    if(earlier)
      message(FATAL_ERROR "tinctor_add_textures: ${earlier} and ${source_path} would both make ${output}")
    endif()
    set_property(GLOBAL PROPERTY "TINCTOR_TEXTURE_SOURCE ${output}" "${source_path}")

    cmake_path(GET output PARENT_PATH folder)
    cmake_path(GET stem_path PARENT_PATH relative_folder)
    file(MAKE_DIRECTORY "${folder}" "${private_dir}/${relative_folder}")
    cmake_path(GET source_path EXTENSION LAST_ONLY extension)
    string(TOLOWER "${extension}" extension)
    if(extension STREQUAL ".png")
      if(NOT TARGET tinctor::tinctor-import)
        message(FATAL_ERROR "tinctor_add_textures: ${source_path} is a PNG picture, and "
                            "tinctor::tinctor-import is not there (it is built where libpng is found)")
      endif()
      set(needs_importer TRUE)
      set(input "${private_dir}/${stem_path}.rgb")
      add_custom_command(OUTPUT "${input}"
        COMMAND "$<TARGET_FILE:tinctor::tinctor-import>" ${arg_IMPORT_OPTIONS} "${source_path}" "${input}"
        DEPENDS "${source_path}" "$<TARGET_FILE:tinctor::tinctor-import>"
        COMMENT "Importing ${relative}"
        VERBATIM)
    else()
      set(input "${source_path}")
    endif()
    set(convert "${tool}" "${input}" "${output}" > ${null}
        || "${CMAKE_COMMAND}" "-DTOOL=${tool}" "-DSOURCE=${input}" "-DOUTPUT=${output}"
           "-DTEXTURE=${relative}" -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/TinctorConvertQuietly.cmake")
    add_custom_command(OUTPUT "${output}"
      COMMAND ${convert}
      DEPENDS "${input}" "${tool}"
      COMMENT "Converting ${relative}"
      VERBATIM)
    list(APPEND outputs "${output}")
  endforeach()
  if(outside)
    list(JOIN outside ", " outside)
    message(FATAL_ERROR "tinctor_add_textures: outside the base folder ${base}: ${outside} "
                        "(give a BASE_DIR that holds every source)")
  endif()

  if(first EQUAL 1)
    add_custom_target(${target} ALL)
  endif()
  target_sources(${target} PRIVATE ${outputs})
  # From the build tree the programs are built here too, and must be built first.
  set(programs tinctor::TINCTOR)
  if(needs_importer)
    list(APPEND programs tinctor::tinctor-import)
  endif()
  foreach(program IN LISTS programs)
    get_target_property(built ${program} ALIASED_TARGET)
    if(built)
      add_dependencies(${target} ${built})
    endif()
  endforeach()
  set_property(TARGET ${target} APPEND PROPERTY TINCTOR_OUTPUTS "${outputs}")
  if(arg_OUTPUTS_VARIABLE)
    set(${arg_OUTPUTS_VARIABLE} "${outputs}" PARENT_SCOPE)
  endif()
endfunction()
