# tinctor_add_textures(<name> | TARGET <target>
#                      OUTPUT_DIR <dir> SOURCES <file>... [BASE_DIR <dir>]
#                      [FORMAT <format>] [PALETTE <palette>]
#                      [IMPORT_OPTIONS <option>...] [OUTPUTS_VARIABLE <var>]
#                      [EMBED [WIDTH <texels>]])
#
# Converts each source to <dir>/<its path below the base, without its last extension>.<format>:
# art/env/walls/stone.png with BASE_DIR art becomes <dir>/env/walls/stone.rgba16. FORMAT is one
# of tinctor-import's --format names (rgba16, the default, rgba32, ci8, ci4, ia16, ia8, ia4, i8,
# i4); a second call takes other formats. A .png source (any case) is converted by
# tinctor::tinctor-import (with IMPORT_OPTIONS, such as --dark=key); a .raw or .rgb source (any
# case) is raw 24-bit pixels, converted by tinctor::TINCTOR, to rgba16 only. Any other extension
# stops the configure step naming the file. The same path given twice is one source. A ci4 or
# ci8 texture has its palette beside it, <texture>.pal; with PALETTE <palette> the call's sources
# share one, <dir>/<palette>.pal, quantized over all their pixels by one run of the importer.
#
# <name> adds a target of that name, built by default. TARGET adds the conversions to an existing
# target of the calling folder instead, as its sources: whatever depends on that target (linking it, add_dependencies,
# or a custom command naming it in DEPENDS) gets each texture converted exactly once, with every
# generator. (A target that only names the files, without depending on the target, may convert
# them again with Unix Makefiles, which repeats a custom command in every target of its folder
# that uses its output.)
#
# EMBED makes <name> a static library for target_link_libraries, whose include folder holds
# <name>.h, written at build time by tinctor-import --embed: an array <name>_textures of
# <name>_texture_count entries (struct tinctor_texture: name, width, height, size, data, format,
# palette, palette_entries) in the order of the sources, each name being the path below the base
# without its extension; and for each texture an array <name>_<path> of its bytes, aligned to 8,
# with <name>_<path>_width, _height, _size, _format (and _palette for ci4 and ci8) as constants.
# <path> is that name with every character other than a letter, digit or underscore made an
# underscore. A PNG picture gives its own width and height; a raw source takes WIDTH (texels a
# row) and fails the build unless it is whole rows; without WIDTH it has width and height 0. The
# bytes are embedded with the assembler's .incbin (GCC, Clang, MinGW; not MSVC).
#
# One custom command per texture (per call, for a shared palette), depending on its source and
# on the program: a rebuild converts only what changed, and a new program converts everything
# again. The build log names each texture by its path below the base. A failure shows the
# program's message and fails the build with the old output left exactly as it was, so the next
# build tries again. The outputs are appended to the target's TINCTOR_OUTPUTS property and, with
# OUTPUTS_VARIABLE, set in that variable. A texture whose source is no longer given is removed
# from the output folder when the project is next configured (which a build does by itself after
# a change to a CMakeLists.txt or to a CONFIGURE_DEPENDS glob); nothing else is ever removed: only
# a file below the output folder, of a texture's or a palette's extension, that the function
# recorded there itself. An output there already when first recorded (a file of the user's) is left out of
# the record, and so never removed.
#
# Relative sources and BASE_DIR are taken from the current source folder (the base defaults to
# it), a relative OUTPUT_DIR from the current binary folder. A source outside the base, a name
# the generator cannot take in a build rule, two sources that would make one output (in one call
# or in any two calls of the project; names that differ only in case too), or two textures of one EMBED library whose names give one
# identifier, stop the configure step with an error naming them, before anything is converted. A
# picture below a BASE_DIR in a format no call converts (.tga, .jpg, .psd, ...) gives a warning
# naming it. The whole signature: man 7 tinctor_add_textures.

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
    "TARGET;OUTPUT_DIR;BASE_DIR;OUTPUTS_VARIABLE;WIDTH;FORMAT;PALETTE" "SOURCES;IMPORT_OPTIONS")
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
  _tinctor_formats(formats)
  set(format rgba16)
  if(DEFINED arg_FORMAT)
    set(format "${arg_FORMAT}")
    if(NOT format IN_LIST formats)
      list(JOIN formats " " formats)
      message(FATAL_ERROR "tinctor_add_textures: FORMAT '${format}' is not one of ${formats}")
    endif()
  endif()
  set(indexed FALSE)
  if(format STREQUAL "ci4" OR format STREQUAL "ci8")
    set(indexed TRUE)
  endif()
  if(DEFINED arg_PALETTE)
    if(NOT indexed)
      message(FATAL_ERROR "tinctor_add_textures: PALETTE is for FORMAT ci4 or ci8, not ${format}")
    endif()
    if(NOT arg_PALETTE MATCHES "^[A-Za-z0-9_][A-Za-z0-9_.-]*$")
      message(FATAL_ERROR "tinctor_add_textures: PALETTE '${arg_PALETTE}' is a file name of its own: "
                          "letters, digits, '_', '-' and '.'")
    endif()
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
  _tinctor_private_dir("${output_dir}" private_dir)

  # Overlapping globs name a file twice: one source. Wrong extensions all named at once. The
  # raw extensions are those the make example takes, compared in lower case.
  set(raw_extensions .raw .rgb)
  # Every name checked before anything else, so that none reaches a build tool that would take
  # it for something else, and each named at once.
  _tinctor_check_names("${base}" "${arg_SOURCES}" given)
  set(sources "")
  set(refused "")
  set(raw_refused "")
  foreach(source IN LISTS given)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE
               OUTPUT_VARIABLE source_path)
    cmake_path(GET source_path EXTENSION LAST_ONLY extension)
    string(TOLOWER "${extension}" extension)
    if(NOT extension STREQUAL ".png" AND NOT extension IN_LIST raw_extensions)
      list(APPEND refused "${source}")
    elseif(NOT source_path IN_LIST sources)
      list(APPEND sources "${source_path}")
      if(NOT extension STREQUAL ".png" AND NOT format STREQUAL "rgba16")
        list(APPEND raw_refused "${source}")
      endif()
    endif()
  endforeach()
  if(refused)
    list(JOIN refused ", " refused)
    list(JOIN raw_extensions " " raw_extensions)
    message(FATAL_ERROR "tinctor_add_textures: neither a PNG picture nor raw pixels: ${refused} "
                        "(the extensions taken, in any case: .png ${raw_extensions})")
  endif()
  if(raw_refused)
    list(JOIN raw_refused ", " raw_refused)
    message(FATAL_ERROR "tinctor_add_textures: raw pixels become rgba16 only, not ${format}: ${raw_refused} "
                        "(give them a call of their own)")
  endif()
  set(outside "")
  foreach(source_path IN LISTS sources)
    cmake_path(IS_PREFIX base "${source_path}" NORMALIZE inside)
    if(NOT inside)
      list(APPEND outside "${source_path}")
    endif()
  endforeach()
  if(outside)
    list(JOIN outside ", " outside)
    message(FATAL_ERROR "tinctor_add_textures: outside the base folder ${base}: ${outside} "
                        "(give a BASE_DIR that holds every source)")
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
  # The importer's choice of output: today's texels as they were, or a format.
  if(format STREQUAL "rgba16")
    set(format_option --texels)
  else()
    set(format_option --format=${format})
  endif()
  set(shared_palette "")
  if(DEFINED arg_PALETTE)
    set(shared_palette "${output_dir}/${arg_PALETTE}.pal")
    string(TOLOWER "${shared_palette}" key)
    get_property(earlier GLOBAL PROPERTY "TINCTOR_TEXTURE_SOURCE ${key}")
    if(earlier)
      message(FATAL_ERROR "tinctor_add_textures: ${earlier} and the palette ${arg_PALETTE} would both make ${shared_palette}")
    endif()
    set_property(GLOBAL PROPERTY "TINCTOR_TEXTURE_SOURCE ${key}" "the palette ${arg_PALETTE}")
    if(arg_EMBED)
      string(MAKE_C_IDENTIFIER "${name}_${arg_PALETTE}_palette" palette_id)
      _tinctor_embed_claim("${name}" "${shared_palette}" "${palette_id}")
    endif()
  endif()
  set(outputs "")
  set(embed_lines "")
  set(embed_outputs "")
  set(embed_sources "")
  set(needs_importer FALSE)
  set(shared_command "")
  set(shared_outputs "")
  set(shared_sources "")
  set(shared_names "")
  foreach(source_path IN LISTS sources)
    cmake_path(RELATIVE_PATH source_path BASE_DIRECTORY "${base}" OUTPUT_VARIABLE relative)
    cmake_path(REMOVE_EXTENSION relative LAST_ONLY OUTPUT_VARIABLE stem_path)
    set(output "${output_dir}/${stem_path}.${format}")
    set(made "${output}")
    set(palette "")
    if(indexed)
      if(shared_palette)
        set(palette "${shared_palette}")
      else()
        set(palette "${output}.pal")
        list(APPEND made "${palette}")
      endif()
    endif()

    # Keyed in lower case: names that differ only in case are one file on macOS and Windows.
    foreach(file IN LISTS made)
      string(TOLOWER "${file}" key)
      get_property(earlier GLOBAL PROPERTY "TINCTOR_TEXTURE_SOURCE ${key}")
      if(earlier)
        message(FATAL_ERROR "tinctor_add_textures: ${earlier} and ${source_path} would both make ${file}")
      endif()
      set_property(GLOBAL PROPERTY "TINCTOR_TEXTURE_SOURCE ${key}" "${source_path}")
    endforeach()
    if(arg_EMBED)
      string(MAKE_C_IDENTIFIER "${name}_${stem_path}" id)
      set(claims "${id}" "${id}_width" "${id}_height" "${id}_size" "${id}_format")
      if(indexed)
        list(APPEND claims "${id}_palette")
      endif()
      _tinctor_embed_claim("${name}" "${source_path}" ${claims})
      set(width "")
      if(NOT relative MATCHES "\\.[pP][nN][gG]$")
        set(width "${arg_WIDTH}")
      endif()
      set(palette_name "")
      if(shared_palette)
        set(palette_name "${arg_PALETTE}")
      endif()
      # The list's fields are separated by tabs, which no name may hold (checked above).
      string(APPEND embed_lines "${stem_path}\t${format}\t${output}\t${source_path}\t${width}\t${palette}\t${palette_name}\n")
      list(APPEND embed_outputs "${made}")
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
      if(shared_palette)
        # One run for the whole call, made below: the palette is quantized over every picture.
        list(APPEND shared_command "${source_path}" "${output}")
        list(APPEND shared_outputs "${output}")
        list(APPEND shared_sources "${source_path}")
        list(APPEND shared_names "${relative}")
      else()
        # One process, no intermediate file; the importer says nothing on success, and its
        # failure is one line of its own.
        add_custom_command(OUTPUT ${made}
          COMMAND "${importer}" ${format_option} ${arg_IMPORT_OPTIONS} "${source_path}" "${output}"
          DEPENDS "${source_path}" "${importer}"
          COMMENT "Converting ${relative}"
          VERBATIM)
      endif()
    else()
      add_custom_command(OUTPUT "${output}"
        COMMAND "${tool}" "${source_path}" "${output}" > ${null}
                || "${CMAKE_COMMAND}" "-DTOOL=${tool}" "-DSOURCE=${source_path}" "-DOUTPUT=${output}"
                   "-DTEXTURE=${relative}" -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/TinctorConvertQuietly.cmake"
        DEPENDS "${source_path}" "${tool}"
        COMMENT "Converting ${relative}"
        VERBATIM)
    endif()
    list(APPEND outputs ${made})
  endforeach()
  if(shared_palette)
    list(JOIN shared_names ", " shared_names)
    add_custom_command(OUTPUT ${shared_outputs} "${shared_palette}"
      COMMAND "${importer}" ${format_option} "--palette=${shared_palette}" ${arg_IMPORT_OPTIONS} ${shared_command}
      DEPENDS ${shared_sources} "${importer}"
      COMMENT "Converting ${shared_names} with the palette ${arg_PALETTE}"
      VERBATIM)
    list(APPEND outputs "${shared_palette}")
    if(arg_EMBED)
      list(APPEND embed_outputs "${shared_palette}")
    endif()
  endif()
  _tinctor_forget_stale("${private_dir}" "${output_dir}" "${outputs}")
  # Only an art folder of its own: the default base is the whole project's folder, whose other
  # pictures (a README's) are none of the game's textures.
  if(arg_BASE_DIR)
    _tinctor_warn_unconverted("${base}")
  endif()

  if(arg_EMBED)
    _tinctor_embed("${name}")
  elseif(first EQUAL 1)
    add_custom_target(${target} ALL)
  endif()
  target_sources(${target} PRIVATE ${outputs})
  # From the build tree the programs are built here too, and must be built first.
  set(programs tinctor::TINCTOR)
  if(needs_importer OR arg_EMBED)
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

# The formats tinctor-import --format takes, in the order of its table; each is also the
# extension of the textures made in it.
function(_tinctor_formats out_var)
  set(${out_var} rgba16 rgba32 ci8 ci4 ia16 ia8 ia4 i8 i4 PARENT_SCOPE)
endfunction()

function(_tinctor_private_dir output_dir out_var)
  string(MD5 key "${output_dir}")
  string(SUBSTRING "${key}" 0 12 key)
  set(${out_var} "${CMAKE_BINARY_DIR}/CMakeFiles/tinctor/${key}" PARENT_SCOPE)
endfunction()

# Characters a build rule cannot carry, measured with both generators: '#', '<' and '>' CMake
# refuses in an output; '|' and "$(...)" (which CMake leaves to make as its own) break the
# generated rules; "${" a CONFIGURE_DEPENDS glob's check expands (Ninja's build then never
# settles, Unix Makefiles configure again at every build); CMake takes '\' for a folder's
# separator; Unix Makefiles takes ':' for a rule's own; with '"' a CONFIGURE_DEPENDS glob (as the README has it) never settles, and the
# build runs CMake again and again; a tab or a line break would split the embed's list. A name
# holding ';' arrives as two or more items of the list, none of which exists: the items that
# together name an existing file are that file. Gives in `out_var` the sources, less those.
function(_tinctor_check_names base sources out_var)
  set(given "")
  set(refused "")
  list(LENGTH sources count)
  set(i 0)
  while(i LESS count)
    list(GET sources ${i} source)
    math(EXPR i "${i} + 1")
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" OUTPUT_VARIABLE path)
    if(NOT EXISTS "${path}" AND i LESS count)
      set(joined "${source}")
      set(j ${i})
      set(split FALSE)
      while(j LESS count)
        list(GET sources ${j} next)
        math(EXPR j "${j} + 1")
        string(APPEND joined "\;${next}")
        string(REPLACE "\;" ";" candidate "${joined}")
        cmake_path(ABSOLUTE_PATH candidate BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" OUTPUT_VARIABLE whole)
        if(EXISTS "${whole}")
          string(APPEND refused ", ${whole} (';')")
          set(i ${j})
          set(split TRUE)
          break()
        endif()
      endwhile()
      if(split)
        continue()
      endif()
    endif()
    list(APPEND given "${source}")
    cmake_path(IS_PREFIX base "${path}" NORMALIZE inside)
    if(inside)
      cmake_path(RELATIVE_PATH path BASE_DIRECTORY "${base}" OUTPUT_VARIABLE relative)
    else()
      set(relative "${source}")
    endif()
    set(found "")
    foreach(character "#" "<" ">" "|" "\\" "\"" "\t" "\n" "\r")
      string(FIND "${relative}" "${character}" at)
      if(at GREATER -1)
        set(found "${character}")
        break()
      endif()
    endforeach()
    if(NOT found AND relative MATCHES "\\$\\([^)]*\\)")
      set(found "$(...)")
    endif()
    if(NOT found AND relative MATCHES "\\$\\{")
      set(found "\${")
    endif()
    if(NOT found AND CMAKE_GENERATOR MATCHES "Makefiles" AND relative MATCHES ":")
      set(found ":")
    endif()
    if(found STREQUAL "\t")
      set(found "a tab")
    elseif(found STREQUAL "\n" OR found STREQUAL "\r")
      set(found "a line break")
    elseif(found)
      set(found "'${found}'")
    endif()
    if(found)
      string(REPLACE "\n" "\\n" shown "${path}")
      string(REPLACE "\r" "\\r" shown "${shown}")
      string(REPLACE "\t" "\\t" shown "${shown}")
      string(APPEND refused ", ${shown} (${found})")
    endif()
  endwhile()
  if(refused)
    # A plain string, not a list: a name may hold ';'.
    string(SUBSTRING "${refused}" 2 -1 refused)
    message(FATAL_ERROR "tinctor_add_textures: a name the build cannot take: ${refused}; rename it")
  endif()
  set(${out_var} "${given}" PARENT_SCOPE)
endfunction()

# Every call's outputs are gathered over the whole project, by output folder. At the end of the
# configure step, each texture the function made before (as listed in a record beside its other
# files) that no call makes now is removed: in every folder it made textures in, also one that
# no call names any more.
function(_tinctor_forget_stale private_dir output_dir outputs)
  set_property(GLOBAL APPEND PROPERTY "TINCTOR_OUTPUTS_IN ${private_dir}" "${outputs}")
  set_property(GLOBAL PROPERTY "TINCTOR_OUTPUT_DIR_OF ${private_dir}" "${output_dir}")
  set_property(GLOBAL APPEND PROPERTY TINCTOR_PRIVATE_DIRS "${private_dir}")
  get_property(deferred GLOBAL PROPERTY TINCTOR_PRUNE SET)
  if(NOT deferred)
    set_property(GLOBAL PROPERTY TINCTOR_PRUNE TRUE)
    cmake_language(EVAL CODE
      "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _tinctor_remove_stale [[${CMAKE_BINARY_DIR}]])")
  endif()
endfunction()

# Only what the function itself would make is ever removed, whatever the record says (a record
# edited by hand, cut short or from another version): its first line names the output folder,
# which must be the one the record's own folder is named after, and each path must lie below
# that folder, with no '..', and end in a texture's or a palette's extension.
function(_tinctor_remove_stale binary_dir)
  _tinctor_formats(formats)
  list(TRANSFORM formats PREPEND "\\.")
  list(JOIN formats "|" extensions)
  get_property(folders GLOBAL PROPERTY TINCTOR_PRIVATE_DIRS)
  file(GLOB records "${binary_dir}/CMakeFiles/tinctor/*/outputs.txt")
  foreach(record IN LISTS records)
    cmake_path(GET record PARENT_PATH folder)
    list(APPEND folders "${folder}")
  endforeach()
  list(REMOVE_DUPLICATES folders)
  foreach(folder IN LISTS folders)
    get_property(now GLOBAL PROPERTY "TINCTOR_OUTPUTS_IN ${folder}")
    get_property(output_dir GLOBAL PROPERTY "TINCTOR_OUTPUT_DIR_OF ${folder}")
    set(record "${folder}/outputs.txt")
    set(before "")
    if(EXISTS "${record}")
      file(STRINGS "${record}" before ENCODING UTF-8)
      list(POP_FRONT before recorded_dir)
      string(REGEX REPLACE "^output folder: " "" recorded_dir "${recorded_dir}")
      _tinctor_private_dir("${recorded_dir}" expected_folder)
      if(NOT expected_folder STREQUAL folder OR NOT IS_ABSOLUTE "${recorded_dir}")
        set(before "")
      endif()
      if(before)
        foreach(output IN LISTS before)
          cmake_path(IS_PREFIX recorded_dir "${output}" below)
          if(below AND NOT output MATCHES "(^|/)\\.\\.(/|$)" AND output MATCHES "(${extensions}|\\.pal)$"
             AND NOT output IN_LIST now AND EXISTS "${output}" AND NOT IS_DIRECTORY "${output}"
             AND NOT IS_SYMLINK "${output}")
            file(REMOVE "${output}")
          endif()
        endforeach()
      endif()
    endif()
    # An output there already that the record did not name is a file of the user's (or of a
    # build folder since deleted): left out of the record, it is never removed.
    set(recorded "")
    foreach(output IN LISTS now)
      if(output IN_LIST before OR NOT EXISTS "${output}")
        list(APPEND recorded "${output}")
      endif()
    endforeach()
    if(now)
      list(JOIN recorded "\n" lines)
      file(MAKE_DIRECTORY "${folder}")
      file(WRITE "${record}" "output folder: ${output_dir}\n${lines}\n")
    else()
      file(REMOVE "${record}")
    endif()
  endforeach()
endfunction()

# A picture below the base that no call converts, in a format the function does not take, would
# leave the game without it and say nothing: each is named once, at the end of the configure
# step. Working files of an art folder's programs are passed over in silence (see the README).
function(_tinctor_warn_unconverted base)
  set_property(GLOBAL APPEND PROPERTY TINCTOR_BASES "${base}")
  get_property(deferred GLOBAL PROPERTY TINCTOR_WARN SET)
  if(NOT deferred)
    set_property(GLOBAL PROPERTY TINCTOR_WARN TRUE)
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _tinctor_name_unconverted)")
  endif()
endfunction()

function(_tinctor_name_unconverted)
  get_property(bases GLOBAL PROPERTY TINCTOR_BASES)
  list(REMOVE_DUPLICATES bases)
  set(patterns "")
  foreach(extension tga jpg jpeg bmp gif webp tif tiff psd xcf kra ase aseprite ora exr hdr dds ktx pcx ppm pgm pnm qoi jxl avif heic ico)
    string(TOUPPER "${extension}" upper)
    set(pattern "")
    string(LENGTH "${extension}" length)
    math(EXPR last "${length} - 1")
    foreach(i RANGE ${last})
      string(SUBSTRING "${extension}" ${i} 1 lower_char)
      string(SUBSTRING "${upper}" ${i} 1 upper_char)
      string(APPEND pattern "[${lower_char}${upper_char}]")
    endforeach()
    list(APPEND patterns "${pattern}")
  endforeach()
  set(named "")
  foreach(base IN LISTS bases)
    set(globs "")
    foreach(pattern IN LISTS patterns)
      list(APPEND globs "${base}/*.${pattern}")
    endforeach()
    file(GLOB_RECURSE found LIST_DIRECTORIES false ${globs})
    foreach(picture IN LISTS found)
      cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${picture}" built)
      if(NOT built)
        list(APPEND named "${picture}")
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES named)
  list(SORT named)
  foreach(picture IN LISTS named)
    message(WARNING "tinctor_add_textures: ${picture} is a picture no call converts, and the game "
                    "will not have it: make it a PNG (the README's ImageMagick line under "
                    "\"Other formats, with ImageMagick\"), or move it out of the art folder")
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
  if(NOT TARGET tinctor::tinctor-import)
    message(FATAL_ERROR "tinctor_add_textures: EMBED writes its header with tinctor::tinctor-import, "
                        "which is built only where libpng's development files are found (Debian: "
                        "apt-get install libpng-dev, then configure TINCTOR again)")
  endif()
endfunction()

# Each texture claims its array and constants; two that would share one, or one that would be
# a name the header itself declares, stop the configure step. tinctor-import --embed checks the
# same again at build time.
function(_tinctor_embed_claim name source)
  set(own "${name}_textures" "${name}_texture_count" tinctor_texture tinctor_format tinctor_texel
          tinctor_palette_entry)
  _tinctor_formats(formats)
  foreach(format IN LISTS formats)
    string(TOUPPER "TINCTOR_${format}" enumerator)
    list(APPEND own "${enumerator}")
  endforeach()
  foreach(claimed IN LISTS ARGN)
    get_property(holder GLOBAL PROPERTY "TINCTOR_IDENTIFIER ${claimed}")
    if(claimed IN_LIST own)
      set(holder "the library's own ${claimed}")
    endif()
    if(holder)
      message(FATAL_ERROR "tinctor_add_textures: ${holder} and ${source} both give the identifier ${claimed}")
    endif()
    set_property(GLOBAL PROPERTY "TINCTOR_IDENTIFIER ${claimed}" "${source}")
  endforeach()
endfunction()

# The library: its bytes by .incbin in one generated file (the assembler copies them; only that
# file is compiled again when a texture changes), its table in another, and the header with the
# sizes, all three written at build time by tinctor-import --embed from a list written here, each
# only when its content changes. Measured by bench/embed_cost.sh: the bytes of a 4 MiB texture
# compile in 27 ms (an empty file: 20 ms), of 600 small ones in 35 ms; as a C array (xxd -i)
# 6.2 s and 0.9 s; one .incbin file per texture, 9.8 s for the 600.
# The textures come in the caller's embed_lines, embed_outputs and embed_sources.
function(_tinctor_embed name)
  set(folder "${CMAKE_CURRENT_BINARY_DIR}/${name}_embed")
  set(header "${folder}/include/${name}.h")
  set(stamp "${folder}/header.stamp")
  set(list_file "${folder}/textures.list")
  set(data "${folder}/${name}_data.c")
  set(table "${folder}/${name}_table.c")
  file(MAKE_DIRECTORY "${folder}/include")
  # Written only when it changes, so that a new configure step makes nothing again. The list
  # holds names of any characters but a tab and a line break: no @ or $ is expanded here.
  file(CONFIGURE OUTPUT "${list_file}" CONTENT "@embed_lines@" @ONLY)
  set(pictures "")
  foreach(source IN LISTS embed_sources)
    if(source MATCHES "\\.[pP][nN][gG]$")
      list(APPEND pictures "${source}")
    endif()
  endforeach()
  # The files exist before the first build, so that the library's sources are there for CMake;
  # the program writes them again with what they hold.
  foreach(file "${header}" "${data}" "${table}")
    if(NOT EXISTS "${file}")
      file(WRITE "${file}" "")
    endif()
  endforeach()
  add_custom_command(OUTPUT "${stamp}"
    BYPRODUCTS "${header}"
    COMMAND "$<TARGET_FILE:tinctor::tinctor-import>" --embed "${name}" "${list_file}" "${header}" "${table}" "${data}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
    DEPENDS ${embed_outputs} ${pictures} "${list_file}" "$<TARGET_FILE:tinctor::tinctor-import>"
    COMMENT "Writing ${name}.h"
    VERBATIM)
  set(compiled "${data}" "${table}")
  add_library(${name} STATIC ${compiled} "${stamp}")
  set_source_files_properties("${data}" PROPERTIES OBJECT_DEPENDS "${embed_outputs}")
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if(NOT "C" IN_LIST languages)
    set_source_files_properties(${compiled} PROPERTIES LANGUAGE CXX)
  endif()
  target_include_directories(${name} PUBLIC "$<BUILD_INTERFACE:${folder}/include>")
endfunction()
