# The make example, part of pipeline_test.cmake: refusals (two sources for one texture, however
# far apart find lists them; a name with a space), IMPORT_OPTIONS, the whole round on the game's
# textures, the default goal left to a Makefile that includes it, and EMBED.
set(make_dir "${WORK_DIR}/make")

# stone.png and stone.raw with other sources between them, as find lists them here; each
# alone would convert.
set(clash "${make_dir}/clash")
set(attempt 0)
while(TRUE)
  file(REMOVE_RECURSE "${clash}")
  make_picture("${clash}/stone.png" 1 3)
  foreach(i RANGE 20)
    file(WRITE "${clash}/filler_${attempt}_${i}.raw" "abc")
  endforeach()
  file(WRITE "${clash}/stone.raw" "abc")
  execute_process(COMMAND find "${clash}" -type f OUTPUT_VARIABLE listed)
  string(REGEX MATCH "stone\\.(png|raw)\n[^\n]*/stone\\." together "${listed}")
  if(NOT together)
    break()
  endif()
  math(EXPR attempt "${attempt} + 1")
  if(attempt EQUAL 5)
    message(FATAL_ERROR "find lists stone.png beside stone.raw every time:\n${listed}")
  endif()
endwhile()
file(MAKE_DIRECTORY "${make_dir}/spaced")
file(WRITE "${make_dir}/spaced/ok.raw" "abc")
file(WRITE "${make_dir}/spaced/a b.PNG" "not read")
# Names that differ only in case are one file on macOS and Windows.
file(WRITE "${make_dir}/cased/Stone.raw" "abc")
file(WRITE "${make_dir}/cased/stone.raw" "abc")
set(refused_folders clash spaced cased)
set(refusal_clash "${clash}/stone.png and ${clash}/stone.raw would both make ${make_dir}/refused/stone.rgba16")
set(refusal_cased "${make_dir}/cased/Stone.raw and ${make_dir}/cased/stone.raw would both make ${make_dir}/refused/stone.rgba16")
set(refusal_spaced "make cannot take a file name with a space; rename \"${make_dir}/spaced/a b.PNG\"")
foreach(folder IN LISTS refused_folders)
  run_make(status out SOURCE_DIR=${make_dir}/${folder} OUTPUT_DIR=${make_dir}/refused)
  string(FIND "${out}" "${refusal_${folder}}" at)
  if(status EQUAL 0 OR at EQUAL -1 OR EXISTS "${make_dir}/refused")
    message(FATAL_ERROR "make example on ${folder} gave ${status}, without '${refusal_${folder}}':\n${out}")
  endif()
endforeach()

# Settings the example cannot take stop it, before anything is made (the make of macOS, 3.81,
# cannot run it: it writes lists with $(file ...)).
file(WRITE "${make_dir}/mixed/a.raw" "abc")
make_picture("${make_dir}/mixed/b.png" 1 3)
foreach(row "MAKE_VERSION=3.81|the make example of tinctor needs GNU make 4.0 or later, and this is 3.81; on macOS, brew install make, and run gmake"
            "FORMAT=rgba8|FORMAT 'rgba8' is not one of rgba16 rgba32 ci8 ci4 ia16 ia8 ia4 i8 i4"
            "FORMAT=ia8;PALETTE=p|PALETTE is for FORMAT ci4 or ci8, not ia8"
            "FORMAT=ci4;PALETTE=../p|PALETTE '../p' is a file name of its own: letters, digits, '_', '-' and '.'"
            "FORMAT=ci8|raw pixels become rgba16 only, not ci8: ${make_dir}/mixed/a.raw (convert them with a make of their own)")
  string(REGEX REPLACE "\\|.*" "" settings "${row}")
  string(REGEX REPLACE ".*\\|" "" refusal "${row}")
  run_make(status out SOURCE_DIR=${make_dir}/mixed OUTPUT_DIR=${make_dir}/refused ${settings})
  string(FIND "${out}" "${refusal}" at)
  if(status EQUAL 0 OR at EQUAL -1 OR EXISTS "${make_dir}/refused")
    message(FATAL_ERROR "make example with ${settings} gave ${status}, without '${refusal}':\n${out}")
  endif()
endforeach()

# Folders the example cannot take, after a build of ok.raw: each stops make naming it, and
# removes nothing. A texture the list names that holds the user's own file (logo.raw added
# beside a hand-made logo.rgba16, newer than it) is never removed either. A symlinked art folder
# is followed. "find" here fails after listing, as it does on a folder it cannot read.
set(w "${make_dir}/folders")
file(WRITE "${w}/art/ok.raw" "abc")
file(WRITE "${w}/out/logo.rgba16" "the user's own")
file(WRITE "${w}/art/logo.raw" "abc")
execute_process(COMMAND touch -d 2000-01-01 "${w}/art/logo.raw")
file(CREATE_LINK art "${w}/linked" SYMBOLIC)
file(WRITE "${w}/failing/find" "#!/bin/sh\nPATH='$ENV{PATH}' find \"$@\"\nexit 1\n")
file(CHMOD "${w}/failing/find" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
run_make(status out -C "${w}" SOURCE_DIR=art OUTPUT_DIR=out)
expect("make example: the folders' first build" "${status}" 0)
file(REMOVE "${w}/art/logo.raw")
foreach(row "SOURCE_DIR=textrues|SOURCE_DIR 'textrues' is not a folder; nothing is converted or removed"
            "SOURCE_DIR=art/ok.raw|SOURCE_DIR 'art/ok.raw' is not a folder; nothing is converted or removed"
            "PATH=${w}/failing:$ENV{PATH}|find could not list every file below art; nothing is converted or removed"
            "OUTPUT_DIR=o%t|OUTPUT_DIR 'o%t' holds a '%', which make cannot take in a folder's name; pick another"
            "OUTPUT_DIR=a:b|OUTPUT_DIR 'a:b' holds a ':', which make cannot take in a folder's name; pick another"
            "EMBED_DIR=a#b|EMBED_DIR 'a#b' holds a '#', which make cannot take in a folder's name; pick another"
            "SOURCE_DIR=a b|SOURCE_DIR 'a b' holds white space, which make cannot take in a folder's name; pick another"
            "SOURCE_DIR=linked|" "SOURCE_DIR=art|")
  string(REGEX REPLACE "\\|.*" "" setting "${row}")
  string(REGEX REPLACE ".*\\|" "" refusal "${row}")
  if(setting MATCHES "^PATH=")
    execute_process(COMMAND ${CMAKE_COMMAND} -E env "${setting}" make -f "${SOURCE_DIR}/examples/make/Makefile"
                    -C "${w}" TINCTOR=${tool} TINCTOR_IMPORT=${importer} SOURCE_DIR=art OUTPUT_DIR=out
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  else()
    run_make(status out -C "${w}" SOURCE_DIR=art OUTPUT_DIR=out "${setting}")
  endif()
  string(FIND "${out}" "${refusal}" at)
  if((refusal AND (status EQUAL 0 OR at EQUAL -1)) OR (NOT refusal AND NOT status EQUAL 0)
     OR NOT EXISTS "${w}/out/ok.rgba16" OR NOT EXISTS "${w}/out/logo.rgba16")
    message(FATAL_ERROR "make example with ${setting} gave ${status}, without '${refusal}', or removed a texture:\n${out}")
  endif()
endforeach()
file(READ "${w}/out/logo.rgba16" logo)
expect("make example: the user's logo.rgba16" "${logo}" "the user's own")

# IMPORT_OPTIONS reach the importer.
make_dark_picture("${make_dir}/dark/dark.png")
run_make(status out SOURCE_DIR=${make_dir}/dark OUTPUT_DIR=${make_dir}/raised)
run_make(status out SOURCE_DIR=${make_dir}/dark OUTPUT_DIR=${make_dir}/keyed IMPORT_OPTIONS=--dark=key)
file(SHA256 "${make_dir}/raised/dark.rgba16" got_raise)
file(SHA256 "${make_dir}/keyed/dark.rgba16" got_key)
expect("make example: IMPORT_OPTIONS" "${got_raise}:${got_key}" "${dark_raise}:${dark_key}")

# The whole round, on the game's sources (their folder given with a trailing slash).
file(COPY "${SOURCE_DIR}/examples/make/Makefile" DESTINATION "${make_dir}/example")
check_round("make example" "${make_dir}/example/out" make -C "${make_dir}/example" -j4
            TINCTOR=${tool} TINCTOR_IMPORT=${importer} SOURCE_DIR=${textures}/
            OUTPUT_DIR=${make_dir}/example/out)

# Included by a game's Makefile, it leaves the default goal to it, and adds its own.
file(WRITE "${make_dir}/game/Makefile"
  "include ${SOURCE_DIR}/examples/make/Makefile\ngame:\n\t@echo the game goal\n")
set(included make -C "${make_dir}/game" TINCTOR=${tool} TINCTOR_IMPORT=${importer}
    SOURCE_DIR=${make_dir}/dark OUTPUT_DIR=${make_dir}/game/out)
execute_process(COMMAND ${included} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out MATCHES "the game goal" OR EXISTS "${make_dir}/game/out/dark.rgba16")
  message(FATAL_ERROR "included, the make example took the default goal (${status}):\n${out}")
endif()
run(${included} textures)
file(SHA256 "${make_dir}/game/out/dark.rgba16" got)
expect("make example: included, its goal textures" "${got}" "${dark_raise}")

# EMBED: the libraries art and strips of the embed part, and a source not whole rows of WIDTH.
file(COPY "${textures}/" DESTINATION "${make_dir}/art" FILES_MATCHING PATTERN "*.png" PATTERN "*.PNG"
     PATTERN "props/tex_10.raw")
file(COPY "${embed}/strip.raw" DESTINATION "${make_dir}/strips")
foreach(library "art|" "strips|WIDTH=4")
  string(REPLACE "|" ";" library "${library}")
  list(GET library 0 name)
  list(GET library 1 width)
  set(folder "${make_dir}/${name}")
  run(make -f "${SOURCE_DIR}/examples/make/Makefile" -C "${make_dir}" TINCTOR=${tool} TINCTOR_IMPORT=${importer}
      SOURCE_DIR=${folder} OUTPUT_DIR=${make_dir}/embedded_${name} EMBED=${name}
      EMBED_DIR=${make_dir}/embed_${name} ${width})
endforeach()
find_program(cc NAMES cc gcc clang REQUIRED)
run(${cc} -o "${make_dir}/print" "${SOURCE_DIR}/tests/pipeline_consumer/print_textures.c"
    -I "${make_dir}/embed_art" -I "${make_dir}/embed_strips"
    "${make_dir}/embed_art/art.o" "${make_dir}/embed_strips/strips.o")
expected_listing(listing)
expect_listing("make example, EMBED" "${listing}" "${make_dir}/print")
file(COPY "${embed}/uneven.raw" DESTINATION "${make_dir}/uneven")
run_make(status out -C "${make_dir}" SOURCE_DIR=${make_dir}/uneven OUTPUT_DIR=${make_dir}/embedded_uneven
         EMBED=uneven EMBED_DIR=${make_dir}/embed_uneven WIDTH=4)
if(status EQUAL 0 OR NOT out MATCHES "uneven: 5 pixels are not whole rows of WIDTH 4")
  message(FATAL_ERROR "make example: a raw source of 5 texels with WIDTH 4 gave ${status}:\n${out}")
endif()

# Art names that would run, remove or hide something. Each row is a source beside ok.raw in a
# folder of its own, with the user's own files in and beside the output folder and a record
# edited by hand to name them (and a wildcard), run with -n, as a build, with -n clean and clean,
# EMBED set. A name make can take is converted, embedded under its own name and removed by
# clean; any other stops make, naming the file and what make cannot take, before anything is
# made. Nothing ever runs (no HELLO is made), and the user's files all stay.
set(hostile_count 0)
function(hostile name refusal)
  math(EXPR n "${hostile_count} + 1")
  set(hostile_count ${n} PARENT_SCOPE)
  set(hostile_${n} "${name}" PARENT_SCOPE)
  set(hostile_${n}_refusal "${refusal}" PARENT_SCOPE)
endfunction()
hostile([=[x;touch${IFS}HELLO;.raw]=] "")
hostile([=[x$(touch${IFS}HELLO).raw]=] "")
hostile([=[x`touch${IFS}HELLO`.png]=] "")
hostile([=[it's.raw]=] "")
hostile([=[say"hi".raw]=] "")
hostile([=[back\slash.raw]=] "")
hostile([=[a#b.raw]=] "")
hostile([=[a=b.raw]=] "")
hostile([=[a:b.raw]=] "")
hostile([=[a%b.raw]=] "")
hostile([=[a|b&c.raw]=] "")
hostile([=[x(y)/z.raw]=] "")
hostile([=[*.png]=] [=[a '*'; rename "art/*.png"]=])
hostile([=[x*/y.raw]=] [=[a '*'; rename "art/x*/y.raw"]=])
hostile([=[which?.raw]=] [=[a '?'; rename "art/which?.raw"]=])
hostile([=[a[1].raw]=] [=[a '['; rename "art/a[1].raw"]=])
hostile([=[a b.raw]=] [=[a space; rename "art/a b.raw"]=])
hostile("a\tb.raw" [=[a tab; rename "art/a\tb.raw"]=])
hostile("a\nb.raw" [=[a newline; rename "art/a\nb.raw"]=])
# Split at the carriage return, it would name the user's own out/x.rgba16.
hostile("x.rgba16\rz.raw" [=[a carriage return; rename "art/x.rgba16\rz.raw"]=])
hostile([=[a\;b.raw]=] [=[a '\' before a ';'; rename "art/a\;b.raw"]=])

file(WRITE "${make_dir}/names.c" "#include <stdio.h>\n#include \"lib.h\"\nint main(void) {\n"
  "  unsigned i;\n  for (i = 0; i < lib_texture_count; ++i) printf(\"%s\\n\", lib_textures[i].name);\n"
  "  return 0;\n}\n")
foreach(row RANGE 1 ${hostile_count})
  set(name "${hostile_${row}}")
  set(refusal "${hostile_${row}_refusal}")
  set(w "${make_dir}/hostile/${row}")
  if(name MATCHES "png$")
    make_picture("${w}/art/${name}" 1 3)
  else()
    file(WRITE "${w}/art/${name}" "abcdef")
  endif()
  file(WRITE "${w}/art/ok.raw" "ghi")
  set(own out/mine.rgba16 out/notes.txt keep.txt keep.rgba16 out/x.rgba16)
  foreach(file IN LISTS own)
    file(WRITE "${w}/${file}" "the user's own")
  endforeach()
  file(WRITE "${w}/out.list" "out/../keep.rgba16\nkeep.txt\nout/notes.txt\nout/*.rgba16\n./out/mine.rgba16\n"
                             "out//mine.rgba16\nout/./x.rgba16\nout/ok.rg")
  set(said "")
  foreach(goal "-n" "" "-n;clean" "clean")
    execute_process(COMMAND make -f "${SOURCE_DIR}/examples/make/Makefile" -C "${w}" TINCTOR=${tool}
                    TINCTOR_IMPORT=${importer} SOURCE_DIR=art OUTPUT_DIR=out EMBED=lib EMBED_DIR=embed ${goal}
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    string(APPEND said "make ${goal}: ${status}\n${out}")
    set(where "make example, art named '${name}', make ${goal}")
    if(refusal)
      string(FIND "${out}" "make cannot take a file name with ${refusal}" at)
      if(status EQUAL 0 OR at EQUAL -1 OR EXISTS "${w}/out/ok.rgba16" OR EXISTS "${w}/embed")
        message(FATAL_ERROR "${where}: gave ${status}, made something or did not say "
                            "'make cannot take a file name with ${refusal}':\n${said}")
      endif()
    elseif(NOT status EQUAL 0)
      message(FATAL_ERROR "${where}: failed (${status}):\n${said}")
    endif()
    if(EXISTS "${w}/HELLO")
      message(FATAL_ERROR "${where}: the name ran a command:\n${said}")
    endif()
    foreach(file IN LISTS own)
      if(NOT EXISTS "${w}/${file}")
        message(FATAL_ERROR "${where}: the user's ${file} was removed:\n${said}")
      endif()
    endforeach()
    if(refusal)
      continue()
    endif()
    string(REGEX REPLACE "\\.[^./]*$" "" stem "${name}")
    if(goal STREQUAL "")
      # The texture's bytes, and its name in the table as it is.
      # execute_process itself, as a name may hold a ';'.
      if(name MATCHES "png$")
        execute_process(COMMAND ${importer} --texels "${w}/art/${name}" "${w}/expected.rgba16")
      else()
        execute_process(COMMAND ${tool} "${w}/art/${name}" "${w}/expected.rgba16" OUTPUT_QUIET)
      endif()
      file(SHA256 "${w}/expected.rgba16" want)
      file(SHA256 "${w}/out/${stem}.rgba16" got)
      expect("${where}: the texture" "${got}" "${want}")
      run(${cc} -o "${w}/names" "${make_dir}/names.c" -I "${w}/embed" "${w}/embed/lib.o")
      execute_process(COMMAND "${w}/names" OUTPUT_VARIABLE listed)
      set(want_listed "${stem}\nok\n")
      if(stem STRGREATER "ok")
        set(want_listed "ok\n${stem}\n")
      endif()
      expect("${where}: the table's names" "${listed}" "${want_listed}")
    elseif(goal STREQUAL "-n")
      if(EXISTS "${w}/out/ok.rgba16" OR EXISTS "${w}/out.options" OR EXISTS "${w}/embed")
        message(FATAL_ERROR "${where}: make -n made a file:\n${said}")
      endif()
    elseif(goal STREQUAL "clean" AND (EXISTS "${w}/out/${stem}.rgba16" OR EXISTS "${w}/out/ok.rgba16"))
      message(FATAL_ERROR "${where}: left the textures:\n${said}")
    endif()
  endforeach()
endforeach()

# A change of IMPORT_OPTIONS converts the pictures again, and so does going back; a raw source
# is not converted again for it. A change of WIDTH writes the header again, both ways.
set(w "${make_dir}/options")
make_dark_picture("${w}/art/dark.png")
file(WRITE "${w}/art/strip.raw" "0123456789abcdefghijklmnopqrstuvwxyz")
foreach(step "|4|${dark_raise}|dark,strip|3u" "--dark=key|4|${dark_key}|dark|3u"
             "|4|${dark_raise}|dark|3u" "|2|${dark_raise}||6u" "|4|${dark_raise}||3u")
  string(REPLACE "|" ";" step "${step}")
  list(GET step 0 options)
  list(GET step 1 width)
  list(GET step 2 want)
  list(GET step 3 converting)
  list(GET step 4 height)
  string(REPLACE "," ";" converting "${converting}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 0.1)
  build("make example, IMPORT_OPTIONS '${options}', WIDTH ${width}" status converted
        make -f "${SOURCE_DIR}/examples/make/Makefile" -C "${w}" TINCTOR=${tool} TINCTOR_IMPORT=${importer}
        SOURCE_DIR=art OUTPUT_DIR=out EMBED=lib EMBED_DIR=embed "IMPORT_OPTIONS=${options}" WIDTH=${width})
  file(SHA256 "${w}/out/dark.rgba16" got)
  file(READ "${w}/embed/lib.h" header)
  string(REGEX MATCH "#define lib_strip_height [0-9]+u" got_height "${header}")
  expect("make example, IMPORT_OPTIONS '${options}', WIDTH ${width}" "${status}:${converted}:${got}:${got_height}"
         "0:${converting}:${want}:#define lib_strip_height ${height}")
endforeach()

# A picture of a format that is not converted is named, with where to read how to convert it;
# working files are passed over. EMBED with nothing to embed stops, saying so, where clean works.
set(w "${make_dir}/other_formats")
foreach(file art/ok.raw art/sub/shield.tga art/photo.JPG art/Thumbs.db art/.DS_Store art/notes.txt)
  file(WRITE "${w}/${file}" "abc")
endforeach()
run_make(status out -C "${w}" SOURCE_DIR=art OUTPUT_DIR=out)
set(warning "tinctor: warning: art/sub/shield.tga is a picture the make example does not convert, and the game will not have it: make it a PNG (the README's ImageMagick line under \"Other formats, with ImageMagick\"), or move it out of art\n")
string(FIND "${out}" "${warning}" at)
string(REPLACE "shield.tga" "photo.JPG" warning "${warning}")
string(REPLACE "sub/" "" warning "${warning}")
string(FIND "${out}" "${warning}" at_jpg)
if(NOT status EQUAL 0 OR at EQUAL -1 OR at_jpg EQUAL -1 OR out MATCHES "Thumbs|DS_Store|notes"
   OR NOT EXISTS "${w}/out/ok.rgba16")
  message(FATAL_ERROR "make example: other pictures gave ${status}, without naming them both, or naming a working file:\n${out}")
endif()
file(READ "${SOURCE_DIR}/README.md" readme)
if(NOT readme MATCHES "\n### Other formats, with ImageMagick\n")
  message(FATAL_ERROR "the warning points at a section the README does not have")
endif()
file(MAKE_DIRECTORY "${make_dir}/empty/art")
set(nothing "EMBED=lib: there is no picture or raw file below art yet; add one, or leave EMBED out")
foreach(goal "" clean)
  run_make(status out -C "${make_dir}/empty" SOURCE_DIR=art OUTPUT_DIR=out EMBED=lib ${goal})
  string(FIND "${out}" "${nothing}" at)
  if((goal STREQUAL "" AND (status EQUAL 0 OR at EQUAL -1)) OR (goal STREQUAL "clean" AND NOT status EQUAL 0))
    message(FATAL_ERROR "make example: EMBED with no source, make ${goal}, gave ${status}:\n${out}")
  endif()
endforeach()

# A game whose own object includes the header: new bytes of the same size compile the embedded
# bytes alone; a new size writes the header again, and the game's object is compiled again.
set(w "${make_dir}/game_embed")
file(WRITE "${w}/art/a.raw" "abcdef")
file(WRITE "${w}/art/b.raw" "ghijkl")
file(WRITE "${w}/Makefile"
  "SOURCE_DIR := art\nOUTPUT_DIR := out\nEMBED := lib\nEMBED_DIR := embed\n"
  "include ${SOURCE_DIR}/examples/make/Makefile\n"
  "game: main.o $(EMBED_OBJECT)\n\t$(CC) -o $@ main.o $(EMBED_OBJECT)\n"
  "main.o: main.c $(EMBED_DIR)/lib.h\n\t@echo compiling main.c\n\t$(CC) -I$(EMBED_DIR) -c -o $@ main.c\n")
file(COPY_FILE "${make_dir}/names.c" "${w}/main.c")
set(game make -C "${w}" TINCTOR=${tool} TINCTOR_IMPORT=${importer})
run(${game})
foreach(step "abcxyz|-o embed/lib.o embed/lib.c" "abcdefghi|-o embed/lib.o embed/lib.c,-o main.o main.c,compiling main.c")
  string(REPLACE "|" ";" step "${step}")
  list(GET step 0 bytes)
  list(GET step 1 want)
  string(REPLACE "," ";" want "${want}")
  # make compares times to the nanosecond here; the file system's clock moves by ticks.
  execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 0.1)
  file(WRITE "${w}/art/a.raw" "${bytes}")
  build("make example in a game" status converted ${game})
  string(REGEX MATCHALL "-o [^\n]+\\.c'?\n|compiling main.c" compiles "${last_log}")
  string(REGEX REPLACE "['\n]" "" compiles "${compiles}")
  list(SORT compiles)
  expect("make example in a game, a.raw now '${bytes}'" "${status}:${converted}:${compiles}" "0:a:${want}")
endforeach()

# The same art through the CMake function and through the make example: the same headers, byte
# for byte, and the same files of every FORMAT, with their palettes, one each or one shared.
set(w "${make_dir}/compare")
file(COPY "${textures}/" DESTINATION "${w}/pictures" FILES_MATCHING PATTERN "*.png" PATTERN "*.PNG")
file(WRITE "${w}/CMakeLists.txt" [=[
cmake_minimum_required(VERSION 3.25)
project(compare C)
find_package(tinctor REQUIRED)
file(GLOB_RECURSE art ART_DIR/*.[pP][nN][gG])
tinctor_add_textures(art OUTPUT_DIR art BASE_DIR ART_DIR SOURCES ${art} ART_DIR/props/tex_10.raw EMBED)
tinctor_add_textures(strips OUTPUT_DIR strips BASE_DIR STRIPS_DIR SOURCES STRIPS_DIR/strip.raw EMBED WIDTH 4)
file(GLOB_RECURSE pictures pictures/*.[pP][nN][gG])
tinctor_add_textures(own OUTPUT_DIR own BASE_DIR pictures SOURCES ${pictures} FORMAT ci4 EMBED)
tinctor_add_textures(shared OUTPUT_DIR shared BASE_DIR pictures SOURCES ${pictures} FORMAT ci8
                     PALETTE common IMPORT_OPTIONS --dither=diffuse EMBED)
tinctor_add_textures(grey OUTPUT_DIR grey BASE_DIR pictures SOURCES ${pictures} FORMAT ia4 EMBED)
]=])
file(READ "${w}/CMakeLists.txt" project_text)
string(REPLACE "ART_DIR" "${make_dir}/art" project_text "${project_text}")
string(REPLACE "STRIPS_DIR" "${make_dir}/strips" project_text "${project_text}")
file(WRITE "${w}/CMakeLists.txt" "${project_text}")
run(${CMAKE_COMMAND} -S "${w}" -B "${w}/build" -G Ninja -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build "${w}/build" --target art strips own shared grey)
# The header names each palette's file, so the make example writes into the function's folder,
# emptied after its files are kept aside.
foreach(library "own|FORMAT=ci4" "shared|FORMAT=ci8;PALETTE=common;IMPORT_OPTIONS=--dither=diffuse"
                "grey|FORMAT=ia4")
  string(REGEX REPLACE "\\|.*" "" name "${library}")
  string(REGEX REPLACE ".*\\|" "" options "${library}")
  file(RENAME "${w}/build/${name}" "${w}/function_${name}")
  run_make(status out -C "${w}" SOURCE_DIR=pictures OUTPUT_DIR=${w}/build/${name} EMBED=${name}
           EMBED_DIR=embed_${name} ${options})
  expect("make example, EMBED=${name} ${options}" "${status}" 0)
  file(GLOB_RECURSE want RELATIVE "${w}/function_${name}" "${w}/function_${name}/*")
  file(GLOB_RECURSE got RELATIVE "${w}/build/${name}" "${w}/build/${name}/*")
  list(SORT want)
  list(SORT got)
  expect("make example, ${options}: the files" "${got}" "${want}")
  foreach(file IN LISTS want)
    file(SHA256 "${w}/function_${name}/${file}" want_hash)
    file(SHA256 "${w}/build/${name}/${file}" got_hash)
    expect("make example, ${options}: ${file} against the function's" "${got_hash}" "${want_hash}")
  endforeach()
endforeach()
foreach(header "art|embed_art/art.h" "strips|embed_strips/strips.h" "own|compare/embed_own/own.h"
               "shared|compare/embed_shared/shared.h" "grey|compare/embed_grey/grey.h")
  string(REGEX REPLACE "\\|.*" "" name "${header}")
  string(REGEX REPLACE ".*\\|" "" header "${header}")
  file(READ "${w}/build/${name}_embed/include/${name}.h" want)
  file(READ "${make_dir}/${header}" got)
  if(NOT got STREQUAL want)
    message(FATAL_ERROR "make example: ${make_dir}/${header} is not the function's header:\n${got}\n----\n${want}")
  endif()
endforeach()

# A palette of its own, then a shared one, then back: each converts the picture again, and the
# palette no longer made goes.
foreach(step "|dark|dark.ci4;dark.ci4.pal" "PALETTE=p|dark.png with the palette p|dark.ci4;p.pal"
             "|dark|dark.ci4;dark.ci4.pal")
  string(REPLACE "|" ";" step "${step}")
  list(POP_FRONT step palette converting)
  execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 0.1)
  build("make example, FORMAT=ci4 ${palette}" status converted
        make -f "${SOURCE_DIR}/examples/make/Makefile" TINCTOR=${tool} TINCTOR_IMPORT=${importer}
        SOURCE_DIR=${make_dir}/dark OUTPUT_DIR=${make_dir}/palettes FORMAT=ci4 ${palette})
  file(GLOB left RELATIVE "${make_dir}/palettes" "${make_dir}/palettes/*")
  list(SORT left)
  expect("make example, FORMAT=ci4 ${palette}" "${status}:${converted}:${left}" "0:${converting}:${step}")
endforeach()
