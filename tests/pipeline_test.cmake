# TINCTOR in a game's build, as a user gets it: tinctor_add_textures from the installed package
# with Ninja and with make, the same from the build tree, EMBED, and the make example. PART picks
# one of them (function, embed, make, cross: the game for the console's CPU), each run as a test
# of its own.
# The game's textures are a tree of raw files and PNG pictures: subfolders, one name in two
# folders, names with two dots, an upper-case .PNG. For each way of building: a parallel build
# gives the exact bytes, converts each texture exactly once (two other targets consume them all)
# and leaves nothing else in the output folder; a second build converts nothing; a touched source
# is converted alone; a new tool, or a new importer, converts what it makes again; a source of 2
# bytes fails the build, keeps its old output's bytes and time stamp, and is tried again by the
# next build; an output the tool cannot replace fails the build and leaves the source as it was;
# a renamed source's old output is removed and nothing else in the folder is touched.
#   cmake -DPART=... -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DCXX=... -P pipeline_test.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT KEEP)
  file(REMOVE_RECURSE "${WORK_DIR}")
endif()
set(prefix "${WORK_DIR}/prefix")
set(game "${WORK_DIR}/game")
set(textures "${game}/textures")
set(tool "${prefix}/bin/TINCTOR")
set(importer "${prefix}/bin/tinctor-import")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")
file(COPY "${SOURCE_DIR}/tests/pipeline_consumer/" DESTINATION "${game}")

# Thirty-six raw sources of different lengths and bytes in three folders, one name twice.
set(raw_names "")
foreach(i RANGE 10 45)
  math(EXPR folder "${i} % 3")
  if(folder EQUAL 0)
    list(APPEND raw_names env/walls/tex_${i})
  elseif(folder EQUAL 1)
    list(APPEND raw_names props/tex_${i})
  else()
    list(APPEND raw_names tex_${i})
  endif()
endforeach()
list(APPEND raw_names env/stone props/stone)
# Writes the raw sources (or only those named) with their bytes.
function(reset_sources)
  set(i 10)
  foreach(name IN LISTS raw_names)
    if(ARGC GREATER 0 AND NOT name IN_LIST ARGN)
      math(EXPR i "${i} + 1")
      continue()
    endif()
    string(REPEAT "${i}~ Az" ${i} content)
    file(WRITE "${textures}/${name}.raw" "${content}")
    math(EXPR i "${i} + 1")
  endforeach()
endfunction()
reset_sources()
# Pictures, made by the installed preview from texels of known pixels, each of its own height:
# one with two dots twice, one in upper case.
set(png_files env/walls/wall.v1.png env/walls/wall.v2.png props/barrel.png env/walls/deep/brick.png
              props/UPPER.PNG)
# Makes a picture of 8 pixels a row and ROWS rows, its pixels from SEED.
function(make_picture path rows seed)
  math(EXPR count "${rows} * 3")
  string(REPEAT "${seed}0~\n Az${seed}" ${count} content)
  file(WRITE "${WORK_DIR}/picture.raw" "${content}")
  run("${tool}" "${WORK_DIR}/picture.raw" "${WORK_DIR}/picture.rgba16")
  get_filename_component(folder "${path}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  run("${prefix}/bin/tinctor-preview" "${WORK_DIR}/picture.rgba16" 8 "${path}")
  file(REMOVE "${WORK_DIR}/picture.raw" "${WORK_DIR}/picture.rgba16")
endfunction()
set(png_names "")
set(i 3)
foreach(file IN LISTS png_files)
  make_picture("${textures}/${file}" ${i} ${i})
  string(REGEX REPLACE "\\.[^.]*$" "" name "${file}")
  list(APPEND png_names "${name}")
  set(picture_height_${name} ${i})
  math(EXPR i "${i} + 1")
endforeach()
set(names ${raw_names} ${png_names})
list(SORT names)
list(LENGTH names texture_count)

# What each must become comes from the installed programs run by hand.
foreach(name IN LISTS names)
  get_filename_component(folder "${WORK_DIR}/expected/${name}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  set(source "${textures}/${name}.raw")
  list(FIND png_names "${name}" picture)
  if(picture GREATER -1)
    list(GET png_files ${picture} file)
    set(source "${WORK_DIR}/expected/${name}.rgb")
    run("${importer}" "${textures}/${file}" "${source}")
  endif()
  run("${tool}" "${source}" "${WORK_DIR}/expected/${name}.rgba16")
endforeach()

# The exact bytes, and nothing else in the folder.
function(expect_exact_outputs where)
  foreach(name IN LISTS names)
    file(SHA256 "${WORK_DIR}/expected/${name}.rgba16" want)
    file(SHA256 "${where}/${name}.rgba16" got)
    if(NOT want STREQUAL got)
      message(FATAL_ERROR "${where}/${name}.rgba16 differs from the programs' own output")
    endif()
  endforeach()
  file(GLOB_RECURSE left RELATIVE "${where}" "${where}/*")
  list(SORT left)
  list(TRANSFORM names APPEND .rgba16 OUTPUT_VARIABLE want)
  if(NOT left STREQUAL want)
    message(FATAL_ERROR "${where} holds '${left}', not '${want}'")
  endif()
endfunction()

# Runs a build and gives its status and the textures it converted, one entry per conversion, by
# the name the log gives them (the path below the base, its extension dropped).
function(build label status_var converted_var)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(REGEX MATCHALL "Converting [^\r\n]+" lines "${out}")
  list(TRANSFORM lines REPLACE "^Converting (.+)\\.(raw|png|PNG)$" "\\1")
  list(TRANSFORM lines REPLACE "^Converting " "")
  list(SORT lines)
  set(${status_var} ${status} PARENT_SCOPE)
  set(${converted_var} "${lines}" PARENT_SCOPE)
  set(last_log "${out}" PARENT_SCOPE)
  # What a failure said is shown whole; a success shows nothing of the tool.
  if(status EQUAL 0 AND out MATCHES "TINCTOR [0-9]|Well converted")
    message(FATAL_ERROR "${label}: the tool's banner or success line reached the build log:\n${out}")
  endif()
endfunction()

function(expect label got want)
  if(NOT "${got}" STREQUAL "${want}")
    message(FATAL_ERROR "${label}: got '${got}', want '${want}'\n${last_log}")
  endif()
endfunction()

# The whole round for one way of building: BUILD is the command, OUT the output folder.
function(check_round label out)
  set(command ${ARGN})
  reset_sources()
  build("${label}" status converted ${command})
  expect("${label}: first build" "${status}" 0)
  expect_exact_outputs("${out}")
  expect("${label}: first build converts each once" "${converted}" "${names}")

  build("${label}" status converted ${command})
  expect("${label}: second build" "${status}:${converted}" "0:")

  execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1.1)
  file(TOUCH "${textures}/props/tex_19.raw" "${textures}/props/barrel.png")
  build("${label}" status converted ${command})
  expect("${label}: after touching two" "${status}:${converted}" "0:props/barrel;props/tex_19")

  file(TOUCH "${tool}")
  build("${label}" status converted ${command})
  expect("${label}: after a new tool" "${status}:${converted}" "0:${raw_names_sorted}")
  file(TOUCH "${importer}")
  build("${label}" status converted ${command})
  expect("${label}: after a new importer" "${status}:${converted}" "0:${png_names_sorted}")

  # A source of 2 bytes: the build fails, the old output stays as it was, and the next build
  # tries it again.
  set(bad env/walls/tex_33)
  file(SHA256 "${out}/${bad}.rgba16" old_hash)
  file(TIMESTAMP "${out}/${bad}.rgba16" old_time "%Y%m%d%H%M%S")
  execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1.1)
  file(WRITE "${textures}/${bad}.raw" "ab")
  foreach(attempt 1 2)
    build("${label}" status converted ${command})
    if(status EQUAL 0)
      message(FATAL_ERROR "${label}: a source of 2 bytes did not fail the build\n${last_log}")
    endif()
    expect("${label}: failing build ${attempt} tries the bad source" "${converted}" "${bad}")
    # The function says what the tool's words do not: the source is shorter than a pixel.
    string(REGEX REPLACE "\n +" " " flat "${last_log}")
    set(own "tinctor_add_textures: ${bad}.raw: [^\n]*/${bad}.raw holds 2 bytes, less than one pixel of 3")
    if(NOT last_log MATCHES "\n Out of memory Error\n" OR (NOT label MATCHES "^make" AND NOT flat MATCHES "${own}"))
      message(FATAL_ERROR "${label}: the failure's messages are not in the build log:\n${last_log}")
    endif()
    file(SHA256 "${out}/${bad}.rgba16" hash)
    file(TIMESTAMP "${out}/${bad}.rgba16" time "%Y%m%d%H%M%S")
    expect("${label}: the old output after a failure" "${hash}:${time}" "${old_hash}:${old_time}")
  endforeach()
  reset_sources(${bad})

  # An output the tool cannot replace (a folder stands in its place): the build fails with the
  # tool's message, and the source is left exactly as it was.
  set(blocked props/tex_13)
  file(REMOVE "${out}/${blocked}.rgba16")
  file(WRITE "${out}/${blocked}.rgba16/in_the_way" "")
  file(SHA256 "${textures}/${blocked}.raw" source_hash)
  execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1.1)
  file(TOUCH "${textures}/${blocked}.raw")
  build("${label}" status converted ${command})
  file(SHA256 "${textures}/${blocked}.raw" hash)
  if(status EQUAL 0 OR NOT last_log MATCHES "gives me some problem" OR NOT hash STREQUAL source_hash)
    message(FATAL_ERROR "${label}: with its output blocked, the build gave ${status} and the source "
                        "is ${hash}, was ${source_hash}:\n${last_log}")
  endif()
  file(REMOVE_RECURSE "${out}/${blocked}.rgba16")
  build("${label}" status converted ${command})
  expect("${label}: after the blocked output" "${status}" 0)

  # A renamed source: its old output goes, the new one comes, a file of the user's stays.
  file(RENAME "${textures}/props/tex_16.raw" "${textures}/props/tex_16_new.raw")
  file(RENAME "${textures}/env/walls/wall.v1.png" "${textures}/env/walls/wall.v3.png")
  file(WRITE "${out}/props/notes.txt" "the user's own")
  file(WRITE "${out}/props/tex_16.rgba16.keep" "the user's own")
  build("${label}" status converted ${command})
  set(renamed ${names})
  list(REMOVE_ITEM renamed props/tex_16 env/walls/wall.v1)
  list(APPEND renamed props/tex_16_new env/walls/wall.v3)
  list(SORT renamed)
  file(GLOB_RECURSE left RELATIVE "${out}" "${out}/*.rgba16")
  list(SORT left)
  list(TRANSFORM renamed APPEND .rgba16 OUTPUT_VARIABLE want)
  expect("${label}: after two renames" "${status}:${converted}:${left}"
         "0:env/walls/wall.v3;props/tex_16_new:${want}")
  if(NOT EXISTS "${out}/props/notes.txt" OR NOT EXISTS "${out}/props/tex_16.rgba16.keep")
    message(FATAL_ERROR "${label}: removing the stale outputs removed a file of the user's")
  endif()
  file(REMOVE "${out}/props/notes.txt" "${out}/props/tex_16.rgba16.keep")
  file(RENAME "${textures}/props/tex_16_new.raw" "${textures}/props/tex_16.raw")
  file(RENAME "${textures}/env/walls/wall.v3.png" "${textures}/env/walls/wall.v1.png")
  build("${label}" status converted ${command})
  expect("${label}: renamed back" "${status}:${converted}" "0:env/walls/wall.v1;props/tex_16")
  expect_exact_outputs("${out}")
endfunction()
set(raw_names_sorted ${raw_names})
list(SORT raw_names_sorted)
set(png_names_sorted ${png_names})
list(SORT png_names_sorted)

# Runs a configure step that must stop, with either generator, and checks its message.
function(expect_refused mode pattern)
  foreach(generator Ninja "Unix Makefiles")
    set(binary "${WORK_DIR}/refused")
    file(REMOVE_RECURSE "${binary}")
    execute_process(COMMAND ${CMAKE_COMMAND} -S "${game}" -B "${binary}" -G "${generator}"
                    -DCMAKE_PREFIX_PATH=${prefix} -DMODE=${mode}
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    string(REGEX REPLACE "\n +" " " flat "${out}")  # CMake folds long messages
    if(status EQUAL 0 OR NOT flat MATCHES "${pattern}")
      message(FATAL_ERROR "${generator}, ${mode}: configure gave ${status}, without '${pattern}':\n${out}")
    endif()
  endforeach()
endfunction()

# Runs the make example; gives its status and what it said.
function(run_make status_var out_var)
  execute_process(COMMAND make -f "${SOURCE_DIR}/examples/make/Makefile" TINCTOR=${tool}
                  TINCTOR_IMPORT=${importer} ${ARGN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${status_var} "${status}" PARENT_SCOPE)
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

# A picture of opaque black, made from texels TINCTOR never writes (0x0001, alpha over zero
# fields): raised by default, black with --dark=key. Gives the hashes of both.
function(make_dark_picture path)
  get_filename_component(folder "${path}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  execute_process(COMMAND printf "\\000\\001\\000\\001\\377\\377\\000\\001" OUTPUT_FILE "${WORK_DIR}/dark.rgba16")
  run("${prefix}/bin/tinctor-preview" "${WORK_DIR}/dark.rgba16" 2 "${path}")
  foreach(rule raise key)
    run("${importer}" --texels --dark=${rule} "${path}" "${WORK_DIR}/dark_${rule}.rgba16")
    file(SHA256 "${WORK_DIR}/dark_${rule}.rgba16" hash)
    set(dark_${rule} ${hash} PARENT_SCOPE)
  endforeach()
  if(dark_raise STREQUAL dark_key)
    message(FATAL_ERROR "the dark picture comes out the same either way, and can tell nothing")
  endif()
endfunction()

# FNV-1a (32 bits) of a file's bytes, as print_textures.c prints it.
function(fnv1a path out_var)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" n)
  set(h 2166136261)
  set(i 0)
  while(i LESS n)
    string(SUBSTRING "${hex}" ${i} 2 byte)
    math(EXPR h "((${h} ^ 0x${byte}) * 16777619) & 0xFFFFFFFF")
    math(EXPR i "${i} + 2")
  endwhile()
  math(EXPR h "${h} + 0x100000000" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${h}" 3 8 h)
  string(TOLOWER "${h}" h)
  set(${out_var} ${h} PARENT_SCOPE)
endfunction()

# The embed's fixture, beside the textures: WIDTH 4 gives three whole rows of the strip, and not
# whole rows of the uneven source.
set(embed "${game}/embed")
file(WRITE "${embed}/strip.raw" "0123456789abcdefghijklmnopqrstuvwxyz")
file(WRITE "${embed}/uneven.raw" "0123456789abcde")
# A name that would end a comment (*/) and make a trigraph (??/) in the generated files.
file(WRITE "${embed}/odd*/x??/a.raw" "0123456789abcdefghijklmnopqrstuvwxyz")
# What print_textures prints for the libraries art (the pictures in path order, then tex_10 raw
# without WIDTH) and strips, worked out from the programs run by hand and the pictures' known
# sizes.
function(expected_listing out_var)
  set(lines "")
  set(files ${png_files})
  list(SORT files)
  foreach(file IN LISTS files ITEMS props/tex_10.raw embed/strip.raw)
    string(REGEX REPLACE "\\.[^.]*$" "" name "${file}")
    set(sample "${WORK_DIR}/sample.rgba16")
    if(file MATCHES "PNG$|png$")
      run("${importer}" --texels "${textures}/${file}" "${sample}")
      set(size "8 ${picture_height_${name}}")
    elseif(file STREQUAL "embed/strip.raw")
      run("${tool}" "${game}/${file}" "${sample}")
      set(name strip)
      set(size "4 3")
    else()
      run("${tool}" "${textures}/${file}" "${sample}")
      set(size "0 0")
    endif()
    file(SIZE "${sample}" bytes)
    fnv1a("${sample}" hash)
    string(APPEND lines "${name} ${size} ${bytes} ${hash} aligned\n")
    if(name STREQUAL "props/barrel")
      set(barrel "barrel ${size} ${bytes}\n")
    endif()
  endforeach()
  file(REMOVE "${sample}")
  set(${out_var} "${lines}strip 12 1\n${barrel}" PARENT_SCOPE)
endfunction()

# Runs a program and checks that it prints the listing.
function(expect_listing label want)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE got ERROR_VARIABLE said)
  if(NOT status EQUAL 0 OR NOT got STREQUAL want)
    message(FATAL_ERROR "${label}: ${ARGN} gave ${status} and printed\n${got}\nnot\n${want}\n${said}")
  endif()
endfunction()

if(PART STREQUAL "function")
  file(GLOB page "${prefix}/share/man/man7/tinctor_add_textures.7*")
  if(NOT page)
    message(FATAL_ERROR "the function's man page is not installed")
  endif()
  # Configure steps that must stop, each naming every source at fault.
  file(WRITE "${game}/other/x.raw" "abc")
  file(WRITE "${game}/other/x.png" "not read at configure time")
  file(WRITE "${game}/more/CMakeLists.txt"
    "tinctor_add_textures(prop_textures OUTPUT_DIR \${CMAKE_BINARY_DIR}/converted\n"
    "  BASE_DIR \${CMAKE_SOURCE_DIR}/textures/props SOURCES \${CMAKE_SOURCE_DIR}/textures/props/stone.raw)\n")
  file(WRITE "${game}/elsewhere/CMakeLists.txt"
    "tinctor_add_textures(TARGET assets OUTPUT_DIR converted BASE_DIR ../other SOURCES ../other/x.raw)\n")
  expect_refused(collide_in_two_folders
    "textures/env/stone.raw and [^\n]*textures/props/stone.raw would both make [^\n]*/converted/stone.rgba16")
  expect_refused(collide_in_one_call "other/x.raw and [^\n]*other/x.png would both make [^\n]*/converted/x.rgba16")
  expect_refused(outside_the_base "outside the base folder [^\n]*/textures: [^\n]*other/x.raw \\(")
  expect_refused(wrong_extension "neither a PNG picture nor raw pixels: other/photo.jpg \\(the extensions taken, in any case: .png .raw .rgb\\)")
  expect_refused(target_elsewhere "TARGET assets is made in [^\n]*/game; call this there")
  expect_refused(identifier_clash "[^\n]*other/a-b.raw and [^\n]*other/a_b.raw both give the identifier clash_a_b")
  expect_refused(own_identifier "the library's own art_textures and [^\n]*other/textures.raw both give the identifier art_textures")

  include("${CMAKE_CURRENT_LIST_DIR}/pipeline_names.cmake")

  # The importer's options reach it.
  make_dark_picture("${game}/other/dark.png")
  set(binary "${WORK_DIR}/options")
  run(${CMAKE_COMMAND} -S "${game}" -B "${binary}" -G Ninja -DCMAKE_PREFIX_PATH=${prefix} -DMODE=import_options)
  run(${CMAKE_COMMAND} --build "${binary}")
  file(SHA256 "${binary}/raised/dark.rgba16" got_raise)
  file(SHA256 "${binary}/keyed/dark.rgba16" got_key)
  expect("IMPORT_OPTIONS" "${got_raise}:${got_key}" "${dark_raise}:${dark_key}")
  # A call dropped: its textures go when the project is configured again, the others stay.
  run(${CMAKE_COMMAND} -DWITHOUT_KEYED=ON "${binary}")
  if(EXISTS "${binary}/keyed/dark.rgba16" OR NOT EXISTS "${binary}/raised/dark.rgba16")
    message(FATAL_ERROR "after the call for keyed/ was dropped, keyed/dark.rgba16 stays or raised/ lost its own")
  endif()
  file(REMOVE_RECURSE "${game}/other" "${game}/more" "${game}/elsewhere" "${WORK_DIR}/refused" "${binary}")

  # tinctor_add_textures with the installed package, with Ninja and with make.
  foreach(generator Ninja "Unix Makefiles")
    string(MAKE_C_IDENTIFIER "${generator}" tag)
    set(consumer "${WORK_DIR}/consumer_${tag}")
    run(${CMAKE_COMMAND} -S "${game}" -B "${consumer}" -G "${generator}" -DCMAKE_PREFIX_PATH=${prefix})
    file(READ "${consumer}/outputs.txt" listed)
    list(LENGTH listed n)
    expect("${generator}: outputs listed" "${n}" "${texture_count}")
    check_round("${generator}" "${consumer}/converted" ${CMAKE_COMMAND} --build "${consumer}" --parallel 4)
  endforeach()

  # From the build tree: this project added with add_subdirectory builds the programs first, and
  # nothing of its own beyond them: no tests, no install rules, no package settings.
  set(consumer "${WORK_DIR}/consumer_build_tree")
  run(${CMAKE_COMMAND} -S "${game}" -B "${consumer}" -G Ninja
      -DTINCTOR_SOURCE_DIR=${SOURCE_DIR} -DCMAKE_CXX_COMPILER=${CXX})
  reset_sources()
  run(${CMAKE_COMMAND} --build "${consumer}" --parallel 4)
  expect_exact_outputs("${consumer}/converted")
  if(EXISTS "${consumer}/tinctor/tests" OR EXISTS "${consumer}/tinctor/bench")
    message(FATAL_ERROR "the game's build has the tool's tests or benchmarks")
  endif()
  if(EXISTS "${consumer}/CPackConfig.cmake")
    message(FATAL_ERROR "the tool set the game's package settings")
  endif()
  run(${CMAKE_COMMAND} --install "${consumer}" --prefix "${WORK_DIR}/game_install")
  file(GLOB_RECURSE installed "${WORK_DIR}/game_install/*")
  if(installed)
    message(FATAL_ERROR "installing the game installed the tool's files: ${installed}")
  endif()
  # A failing texture shows the tool's message from the build tree too, where the function's own
  # files lie in the tool's folder, not the game's.
  execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1.1)
  file(WRITE "${textures}/env/walls/tex_33.raw" "ab")
  execute_process(COMMAND ${CMAKE_COMMAND} --build "${consumer}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(status EQUAL 0 OR NOT log MATCHES "\n Out of memory Error\n")
    message(FATAL_ERROR "from the build tree, a failing texture did not fail with the tool's message "
                        "(status ${status}):\n${log}")
  endif()

elseif(PART STREQUAL "embed")
  include("${CMAKE_CURRENT_LIST_DIR}/pipeline_embed.cmake")

elseif(PART STREQUAL "make")
  include("${CMAKE_CURRENT_LIST_DIR}/pipeline_make.cmake")

elseif(PART STREQUAL "cross")
  include("${CMAKE_CURRENT_LIST_DIR}/pipeline_cross.cmake")

else()
  message(FATAL_ERROR "PART '${PART}' is none of function, embed, make, cross")
endif()

if(NOT KEEP)
  file(REMOVE_RECURSE "${WORK_DIR}")
endif()
