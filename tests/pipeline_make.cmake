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
set(refused_folders clash spaced)
set(refusal_clash "${clash}/stone.png and ${clash}/stone.raw would both make ${make_dir}/refused/stone.rgba16")
set(refusal_spaced "make cannot take a file name with a space; rename \"${make_dir}/spaced/a b.PNG\"")
foreach(folder IN LISTS refused_folders)
  run_make(status out SOURCE_DIR=${make_dir}/${folder} OUTPUT_DIR=${make_dir}/refused)
  string(FIND "${out}" "${refusal_${folder}}" at)
  if(status EQUAL 0 OR at EQUAL -1 OR EXISTS "${make_dir}/refused")
    message(FATAL_ERROR "make example on ${folder} gave ${status}, without '${refusal_${folder}}':\n${out}")
  endif()
endforeach()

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
if(status EQUAL 0 OR NOT out MATCHES "uneven: 5 texels are not whole rows of WIDTH 4")
  message(FATAL_ERROR "make example: a raw source of 5 texels with WIDTH 4 gave ${status}:\n${out}")
endif()
