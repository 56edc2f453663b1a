# tinctor_add_textures(<name> | TARGET <target>
#                      OUTPUT_DIR <dir> SOURCES <file>... [BASE_DIR <dir>]
#                      [IMPORT_OPTIONS <option>...] [OUTPUTS_VARIABLE <var>]
#                      [EMBED [WIDTH <texels>]])
#
# Converts each source to <dir>/<its path below the base, without its last extension>.rgba16:
# art/env/walls/stone.png with BASE_DIR art becomes <dir>/env/walls/stone.rgba16. A .png source
# (any case) is converted by tinctor::tinctor-import (with IMPORT_OPTIONS, such as --dark=key); a
# .raw or .rgb source (any case) is raw 24-bit pixels, converted by tinctor::TINCTOR. Any other
# extension stops the configure step naming the file. The same path given twice is one source.
#
# <name> adds a target of that name, built by default. TARGET adds the conversions to an existing
# target of the calling folder instead, as its sources: whatever depends on that target (linking it, add_dependencies,
# or a custom command naming it in DEPENDS) gets each texture converted exactly once, with every
# generator. (A target that only names the files, without depending on the target, may convert
# them again with Unix Makefiles, which repeats a custom command in every target of its folder
# that uses its output.)
#
# EMBED makes <name> a static library for target_link_libraries, whose include folder holds
# <name>.h: an array <name>_textures of <name>_texture_count entries (struct tinctor_texture:
# name, width, height, size, data) in the order of the sources, each name being the path below
# the base without its extension; and for each texture an array <name>_<path> of its bytes,
# aligned to 8, with <name>_<path>_width, _height and _size as constants. <path> is that name
# with every character other than a letter, digit or underscore made an underscore. A PNG
# picture gives its own width and height; a raw source takes WIDTH (texels a row) and fails the
# build unless it is whole rows; without WIDTH it has width and height 0. The bytes are embedded
# with the assembler's .incbin (GCC, Clang, MinGW; not MSVC).
#
# One custom command per texture, depending on its source and on the program: a rebuild converts
# only what changed, and a new program converts everything again. The build log names each
# texture by its path below the base. A failure shows the program's message and fails the build
# with the old output left exactly as it was, so the next build tries again. The outputs are
# appended to the target's TINCTOR_OUTPUTS property and, with OUTPUTS_VARIABLE, set in that
# variable. A texture whose source is no longer given is removed from the output folder when the
# project is next configured (which a build does by itself after a change to a CMakeLists.txt or
# to a CONFIGURE_DEPENDS glob); nothing else in the folder is touched.
#
# Relative sources and BASE_DIR are taken from the current source folder (the base defaults to
# it), a relative OUTPUT_DIR from the current binary folder. A source outside the base, or two
# sources that would make one output (in one call or in any two calls of the project), or two
# textures of one EMBED library whose names give one identifier, stop the configure step with an
# error naming them. The whole signature: man 7 tinctor_add_textures.

# Run as a script by the EMBED library's build step: writes <name>.h with the sizes the built
# textures have now (a picture's from its header, a raw source's from WIDTH), only when they
# changed, so that a texture whose size stays the same recompiles nothing but its bytes.
if(CMAKE_SCRIPT_MODE_FILE AND DEFINED TINCTOR_EMBED_LIST)
  include("${TINCTOR_EMBED_LIST}")
  set(text "${embed_header_top}")
  set(wrong "")
  foreach(id texture output source IN ZIP_LISTS embed_ids embed_textures embed_outputs embed_sources)
    file(SIZE "${output}" size)
    if(source MATCHES "\\.[pP][nN][gG]$")
      file(READ "${source}" head LIMIT 24 HEX)
      if(NOT head MATCHES "^89504e470d0a1a0a0000000d49484452")
        list(APPEND wrong "tinctor_add_textures: ${embed_name}: ${texture}: ${source} has no PNG header")
        continue()
      endif()
      string(SUBSTRING "${head}" 32 8 width)
      string(SUBSTRING "${head}" 40 8 height)
      math(EXPR width "0x${width}")
      math(EXPR height "0x${height}")
      math(EXPR want "${width} * ${height} * 2")
      if(NOT want EQUAL size)
        list(APPEND wrong "tinctor_add_textures: ${embed_name}: ${texture}: ${width} x ${height} pixels, but ${size} bytes of texels")
        continue()
      endif()
    elseif(embed_width)
      math(EXPR rest "${size} % (2 * ${embed_width})")
      if(NOT rest EQUAL 0)
        math(EXPR texels "${size} / 2")
        list(APPEND wrong "tinctor_add_textures: ${embed_name}: ${texture}: ${texels} texels are not whole rows of WIDTH ${embed_width}")
        continue()
      endif()
      set(width ${embed_width})
      math(EXPR height "${size} / (2 * ${embed_width})")
    else()
      set(width 0)
      set(height 0)
    endif()
    string(APPEND text "\n/* ${texture} */\nextern const unsigned char ${id}[];\n"
                       "#define ${id}_width ${width}u\n#define ${id}_height ${height}u\n"
                       "#define ${id}_size ${size}ul\n")
  endforeach()
  if(wrong)
    list(JOIN wrong "\n" wrong)
    message(FATAL_ERROR "${wrong}")
  endif()
  string(APPEND text "${embed_header_bottom}")
  set(old "")
  if(EXISTS "${embed_header}")
    file(READ "${embed_header}" old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE "${embed_header}" "${text}")
  endif()
  file(TOUCH "${embed_stamp}")
  return()
endif()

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
  cmake_parse_arguments(PARSE_ARGV ${first} arg "EMBED"
    "TARGET;OUTPUT_DIR;BASE_DIR;OUTPUTS_VARIABLE;WIDTH" "SOURCES;IMPORT_OPTIONS")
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
    if(arg_EMBED)
      message(FATAL_ERROR "tinctor_add_textures: EMBED makes a library of its own; give it a name, not TARGET")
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
  if(DEFINED arg_WIDTH AND NOT arg_EMBED)
    message(FATAL_ERROR "tinctor_add_textures: WIDTH is the width of raw sources for EMBED; give EMBED too")
  endif()
  if(DEFINED arg_WIDTH AND NOT arg_WIDTH MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "tinctor_add_textures: WIDTH '${arg_WIDTH}' is not a number of texels")
  endif()
  if(arg_EMBED)
    _tinctor_embed_check("${name}")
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
  # The function's own files for this output folder; one folder per output folder, as outputs
  # are unique across the project.
  string(MD5 output_key "${output_dir}")
  string(SUBSTRING "${output_key}" 0 12 output_key)
  set(private_dir "${CMAKE_BINARY_DIR}/CMakeFiles/tinctor/${output_key}")

  # Overlapping globs name a file twice: one source. Wrong extensions all named at once. The
  # raw extensions are those the make example takes, compared in lower case.
  set(raw_extensions .raw .rgb)
  set(sources "")
  set(refused "")
  foreach(source IN LISTS arg_SOURCES)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE
               OUTPUT_VARIABLE source_path)
    cmake_path(GET source_path EXTENSION LAST_ONLY extension)
    string(TOLOWER "${extension}" extension)
    if(NOT extension STREQUAL ".png" AND NOT extension IN_LIST raw_extensions)
      list(APPEND refused "${source}")
    elseif(NOT source_path IN_LIST sources)
      list(APPEND sources "${source_path}")
    endif()
  endforeach()
  if(refused)
    list(JOIN refused ", " refused)
    list(JOIN raw_extensions " " raw_extensions)
    message(FATAL_ERROR "tinctor_add_textures: neither a PNG picture nor raw pixels: ${refused} "
                        "(the extensions taken, in any case: .png ${raw_extensions})")
  endif()

  set(tool "$<TARGET_FILE:tinctor::TINCTOR>")
  set(importer "$<TARGET_FILE:tinctor::tinctor-import>")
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
  set(embed_ids "")
  set(embed_textures "")
  set(embed_outputs "")
  set(embed_sources "")
  set(needs_importer FALSE)
  foreach(source_path IN LISTS sources)
    cmake_path(IS_PREFIX base "${source_path}" NORMALIZE inside)
    if(NOT inside)
      list(APPEND outside "${source_path}")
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
    if(arg_EMBED)
      string(MAKE_C_IDENTIFIER "${name}_${stem_path}" id)
      _tinctor_embed_claim("${name}" "${id}" "${source_path}")
      list(APPEND embed_ids "${id}")
      list(APPEND embed_textures "${stem_path}")
      list(APPEND embed_outputs "${output}")
      list(APPEND embed_sources "${source_path}")
    endif()

    cmake_path(GET output PARENT_PATH folder)
    file(MAKE_DIRECTORY "${folder}")
    cmake_path(GET source_path EXTENSION LAST_ONLY extension)
    string(TOLOWER "${extension}" extension)
    if(extension STREQUAL ".png")
      if(NOT TARGET tinctor::tinctor-import)
        message(FATAL_ERROR "tinctor_add_textures: ${source_path} is a PNG picture, and "
                            "tinctor::tinctor-import is not there: it is built only where libpng's "
                            "development files are found (Debian: apt-get install libpng-dev, "
                            "then configure TINCTOR again)")
      endif()
      set(needs_importer TRUE)
      # One process, no intermediate file; the importer says nothing on success, and its
      # failure is one line of its own.
      add_custom_command(OUTPUT "${output}"
        COMMAND "${importer}" --texels ${arg_IMPORT_OPTIONS} "${source_path}" "${output}"
        DEPENDS "${source_path}" "${importer}"
        COMMENT "Converting ${relative}"
        VERBATIM)
    else()
      add_custom_command(OUTPUT "${output}"
        COMMAND "${tool}" "${source_path}" "${output}" > ${null}
                || "${CMAKE_COMMAND}" "-DTOOL=${tool}" "-DSOURCE=${source_path}" "-DOUTPUT=${output}"
                   "-DTEXTURE=${relative}" -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/TinctorConvertQuietly.cmake"
        DEPENDS "${source_path}" "${tool}"
        COMMENT "Converting ${relative}"
        VERBATIM)
    endif()
    list(APPEND outputs "${output}")
  endforeach()
  if(outside)
    list(JOIN outside ", " outside)
    message(FATAL_ERROR "tinctor_add_textures: outside the base folder ${base}: ${outside} "
                        "(give a BASE_DIR that holds every source)")
  endif()
  _tinctor_forget_stale("${private_dir}" "${outputs}")

  if(arg_EMBED)
    _tinctor_embed("${name}" "${arg_WIDTH}")
  elseif(first EQUAL 1)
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

# Every call's outputs are gathered over the whole project, by output folder. At the end of the
# configure step, each texture the function made before (as listed in a record beside its other
# files) that no call makes now is removed: in every folder it made textures in, also one that
# no call names any more. Only files the function made are ever removed.
function(_tinctor_forget_stale private_dir outputs)
  set_property(GLOBAL APPEND PROPERTY "TINCTOR_OUTPUTS_IN ${private_dir}" "${outputs}")
  set_property(GLOBAL APPEND PROPERTY TINCTOR_PRIVATE_DIRS "${private_dir}")
  get_property(deferred GLOBAL PROPERTY TINCTOR_PRUNE SET)
  if(NOT deferred)
    set_property(GLOBAL PROPERTY TINCTOR_PRUNE TRUE)
    cmake_language(EVAL CODE
      "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _tinctor_remove_stale [[${CMAKE_BINARY_DIR}]])")
  endif()
endfunction()

function(_tinctor_remove_stale binary_dir)
  get_property(folders GLOBAL PROPERTY TINCTOR_PRIVATE_DIRS)
  file(GLOB records "${binary_dir}/CMakeFiles/tinctor/*/outputs.txt")
  foreach(record IN LISTS records)
    cmake_path(GET record PARENT_PATH folder)
    list(APPEND folders "${folder}")
  endforeach()
  list(REMOVE_DUPLICATES folders)
  foreach(folder IN LISTS folders)
    get_property(now GLOBAL PROPERTY "TINCTOR_OUTPUTS_IN ${folder}")
    set(record "${folder}/outputs.txt")
    if(EXISTS "${record}")
      file(STRINGS "${record}" before)
      foreach(output IN LISTS before)
        if(NOT output IN_LIST now AND EXISTS "${output}" AND NOT IS_DIRECTORY "${output}")
          file(REMOVE "${output}")
        endif()
      endforeach()
    endif()
    if(now)
      list(JOIN now "\n" lines)
      file(MAKE_DIRECTORY "${folder}")
      file(WRITE "${record}" "${lines}\n")
    else()
      file(REMOVE "${record}")
    endif()
  endforeach()
endfunction()

# What EMBED needs of the calling project, checked before anything is made.
function(_tinctor_embed_check name)
  if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "tinctor_add_textures: EMBED names its arrays after the target, so '${name}' "
                        "must be a C identifier (letters, digits, underscores)")
  endif()
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if(NOT "C" IN_LIST languages AND NOT "CXX" IN_LIST languages)
    message(FATAL_ERROR "tinctor_add_textures: EMBED needs C or C++ enabled in the project")
  endif()
  if(CMAKE_C_COMPILER_ID STREQUAL "MSVC" OR CMAKE_CXX_COMPILER_ID STREQUAL "MSVC")
    message(FATAL_ERROR "tinctor_add_textures: EMBED needs GCC, Clang or MinGW (it embeds with the "
                        "assembler's .incbin, which MSVC lacks)")
  endif()
endfunction()

# Each texture claims its array and constants; two that would share one stop the configure step.
function(_tinctor_embed_claim name id source)
  foreach(claimed "${id}" "${id}_width" "${id}_height" "${id}_size")
    get_property(holder GLOBAL PROPERTY "TINCTOR_IDENTIFIER ${claimed}")
    if(claimed STREQUAL "${name}_textures" OR claimed STREQUAL "${name}_texture_count")
      set(holder "the library's own ${claimed}")
    endif()
    if(holder)
      message(FATAL_ERROR "tinctor_add_textures: ${holder} and ${source} both give the identifier ${claimed}")
    endif()
    set_property(GLOBAL PROPERTY "TINCTOR_IDENTIFIER ${claimed}" "${source}")
  endforeach()
endfunction()

# The library: its bytes by .incbin in one generated file (the assembler copies them; only that
# file is compiled again when a texture changes), its table in another, both written here; the
# header with the sizes is written at build time by this file run as a script.
# The textures come in the caller's embed_ids, embed_textures, embed_outputs and embed_sources.
function(_tinctor_embed name width)
  set(folder "${CMAKE_CURRENT_BINARY_DIR}/${name}_embed")
  set(header "${folder}/include/${name}.h")
  set(stamp "${folder}/header.stamp")
  set(list_file "${folder}/textures.cmake")
  file(MAKE_DIRECTORY "${folder}/include")

  string(TOUPPER "TINCTOR_${name}_H" guard)
  string(CONCAT top "/* Written by tinctor_add_textures; do not edit. */\n#ifndef ${guard}\n#define ${guard}\n"
          "#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n#ifndef TINCTOR_TEXTURE_DEFINED\n"
          "#define TINCTOR_TEXTURE_DEFINED\nstruct tinctor_texture { const char* name; unsigned width; "
          "unsigned height; unsigned long size; const unsigned char* data; };\n#endif\n\n"
          "extern const struct tinctor_texture ${name}_textures[];\n"
          "extern const unsigned ${name}_texture_count;\n")
  set(bottom "\n#ifdef __cplusplus\n}\n#endif\n#endif\n")
  string(CONCAT data "/* Written by tinctor_add_textures; do not edit. */\n"
           "#define TINCTOR_TEXT(x) #x\n#define TINCTOR_NAME(x) TINCTOR_TEXT(x)\n"
           "#define TINCTOR_SYMBOL(x) TINCTOR_NAME(__USER_LABEL_PREFIX__) #x\n"
           "#if defined(__APPLE__)\n#define TINCTOR_SECTION \".const\"\n"
           "#elif defined(_WIN32)\n#define TINCTOR_SECTION \".section .rdata,\\\"dr\\\"\"\n"
           "#else\n#define TINCTOR_SECTION \".section .rodata\"\n#endif\n"
           "__asm__(TINCTOR_SECTION \"\\n\"\n")
  string(CONCAT table "/* Written by tinctor_add_textures; do not edit. */\n#include \"${name}.h\"\n\n"
            "const struct tinctor_texture ${name}_textures[] = {\n")
  string(CONCAT listed "set(embed_name [==[${name}]==])\nset(embed_width [==[${width}]==])\n"
             "set(embed_header [==[${header}]==])\nset(embed_stamp [==[${stamp}]==])\n"
             "set(embed_header_top [==[${top}]==])\nset(embed_header_bottom [==[${bottom}]==])\n"
             "set(embed_ids [==[${embed_ids}]==])\nset(embed_textures [==[${embed_textures}]==])\n")
  set(outputs "")
  set(pictures "")
  set(count 0)
  foreach(id texture output source IN ZIP_LISTS embed_ids embed_textures embed_outputs embed_sources)
    list(APPEND outputs "${output}")
    if(source MATCHES "\\.[pP][nN][gG]$")
      list(APPEND pictures "${source}")
    endif()
    # A path in an assembler string in a C string.
    string(REPLACE "\\" "\\\\" quoted "${output}")
    string(REPLACE "\"" "\\\"" quoted "${quoted}")
    string(REPLACE "\\" "\\\\" quoted "${quoted}")
    string(REPLACE "\"" "\\\"" quoted "${quoted}")
    string(APPEND data "  \".balign 8\\n.globl \" TINCTOR_SYMBOL(${id}) \"\\n\" TINCTOR_SYMBOL(${id}) "
                       "\":\\n.incbin \\\"${quoted}\\\"\\n\"\n")
    string(REPLACE "\\" "\\\\" texture_text "${texture}")
    string(REPLACE "\"" "\\\"" texture_text "${texture_text}")
    string(APPEND table "  { \"${texture_text}\", ${id}_width, ${id}_height, ${id}_size, ${id} },\n")
    math(EXPR count "${count} + 1")
  endforeach()
  # Back to the code section, where the compiler expects to be after a top-level asm.
  string(APPEND data "  \".text\\n\");\n")
  string(APPEND table "};\nconst unsigned ${name}_texture_count = ${count};\n")
  string(APPEND listed "set(embed_outputs [==[${outputs}]==])\nset(embed_sources [==[${embed_sources}]==])\n")
  # Written only when they change, so that a new configure step compiles nothing again.
  foreach(file data table listed)
    if(file STREQUAL "listed")
      set(path "${list_file}")
    else()
      set(path "${folder}/${name}_${file}.c")
    endif()
    set(content "${${file}}")
    file(CONFIGURE OUTPUT "${path}" CONTENT "@content@" @ONLY)
  endforeach()

  add_custom_command(OUTPUT "${stamp}"
    BYPRODUCTS "${header}"
    COMMAND "${CMAKE_COMMAND}" "-DTINCTOR_EMBED_LIST=${list_file}" -P "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
    DEPENDS ${outputs} ${pictures} "${list_file}" "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
    COMMENT "Writing ${name}.h"
    VERBATIM)
  set(compiled "${folder}/${name}_data.c" "${folder}/${name}_table.c")
  add_library(${name} STATIC ${compiled} "${stamp}")
  set_source_files_properties("${folder}/${name}_data.c" PROPERTIES OBJECT_DEPENDS "${outputs}")
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if(NOT "C" IN_LIST languages)
    set_source_files_properties(${compiled} PROPERTIES LANGUAGE CXX)
  endif()
  target_include_directories(${name} PUBLIC "$<BUILD_INTERFACE:${folder}/include>")
endfunction()
