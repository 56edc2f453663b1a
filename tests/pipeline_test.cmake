# TINCTOR in a game's build, as a user gets it: tinctor_add_textures from the installed package
# with Ninja and with make, the same from the build tree, and the make example.
# The game's textures are a tree of raw files and PNG pictures: subfolders, one name in two
# folders, names with two dots. For each way of building: a parallel build gives the exact bytes,
# converts each texture exactly once (two other targets consume them all) and leaves nothing
# else in the output folder; a second build converts nothing; a touched source is converted
# alone; a new tool converts everything; a source of 2 bytes fails the build, keeps its old
# output's bytes and time stamp, and is tried again by the next build. Sources that would make
# one output, or that lie outside the base, stop the configure step naming them; IMPORT_OPTIONS
# reach the importer.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DCXX=... -P pipeline_test.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK_DIR}")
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
file(COPY "${SOURCE_DIR}/tests/pipeline_consumer/CMakeLists.txt" DESTINATION "${game}")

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
function(reset_sources)
  set(i 10)
  foreach(name IN LISTS raw_names)
    string(REPEAT "${i}~ Az" ${i} content)
    file(WRITE "${textures}/${name}.raw" "${content}")
    math(EXPR i "${i} + 1")
  endforeach()
endfunction()
reset_sources()
# Pictures, made by the installed preview from texels of known pixels; one with two dots twice.
set(png_names env/walls/wall.v1 env/walls/wall.v2 props/barrel env/walls/deep/brick)
set(i 3)
foreach(name IN LISTS png_names)
  string(REPEAT "${i}0~\n Az${i}" 12 content)
  file(WRITE "${WORK_DIR}/picture.raw" "${content}")
  run("${tool}" "${WORK_DIR}/picture.raw" "${WORK_DIR}/picture.rgba16")
  get_filename_component(folder "${textures}/${name}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  run("${prefix}/bin/tinctor-preview" "${WORK_DIR}/picture.rgba16" 8 "${textures}/${name}.png")
  math(EXPR i "${i} + 1")
endforeach()
file(REMOVE "${WORK_DIR}/picture.raw" "${WORK_DIR}/picture.rgba16")
set(names ${raw_names} ${png_names})
list(SORT names)
list(LENGTH names texture_count)

# What each must become comes from the installed programs run by hand.
foreach(name IN LISTS names)
  get_filename_component(folder "${WORK_DIR}/expected/${name}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  set(source "${textures}/${name}.raw")
  if(name IN_LIST png_names)
    set(source "${WORK_DIR}/expected/${name}.rgb")
    run("${importer}" "${textures}/${name}.png" "${source}")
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
  list(TRANSFORM lines REPLACE "^Converting (.+)\\.(raw|png)$" "\\1")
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
  expect("${label}: after a new tool" "${status}:${converted}" "0:${names}")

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
    if(NOT last_log MATCHES "\n Out of memory Error\n")
      message(FATAL_ERROR "${label}: the failure's message is not in the build log:\n${last_log}")
    endif()
    file(SHA256 "${out}/${bad}.rgba16" hash)
    file(TIMESTAMP "${out}/${bad}.rgba16" time "%Y%m%d%H%M%S")
    expect("${label}: the old output after a failure" "${hash}:${time}" "${old_hash}:${old_time}")
  endforeach()
endfunction()

# Configure steps that must stop, each naming every source at fault, with either generator.
file(WRITE "${game}/other/x.raw" "abc")
file(WRITE "${game}/other/x.png" "not read at configure time")
file(WRITE "${game}/more/CMakeLists.txt"
  "tinctor_add_textures(prop_textures OUTPUT_DIR \${CMAKE_BINARY_DIR}/converted\n"
  "  BASE_DIR \${CMAKE_SOURCE_DIR}/textures/props SOURCES \${CMAKE_SOURCE_DIR}/textures/props/stone.raw)\n")
set(refusals
  "collide_in_two_folders|textures/env/stone.raw and [^\n]*textures/props/stone.raw would both make [^\n]*/converted/stone.rgba16"
  "collide_in_one_call|other/x.raw and [^\n]*other/x.png would both make [^\n]*/converted/x.rgba16"
  "outside_the_base|outside the base folder [^\n]*/textures: other/x.raw \\(")
foreach(generator Ninja "Unix Makefiles")
  foreach(refusal IN LISTS refusals)
    string(REPLACE "|" ";" refusal "${refusal}")
    list(GET refusal 0 mode)
    list(GET refusal 1 pattern)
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
endforeach()
# The make example refuses the same clash before converting anything.
execute_process(COMMAND make -f "${SOURCE_DIR}/examples/make/Makefile" TINCTOR=${tool}
                TINCTOR_IMPORT=${importer} SOURCE_DIR=${game}/other OUTPUT_DIR=${WORK_DIR}/refused/out
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(status EQUAL 0 OR NOT out MATCHES "two sources each for [^\n]*/other/x" OR EXISTS "${WORK_DIR}/refused/out")
  message(FATAL_ERROR "make example on x.raw beside x.png gave ${status}:\n${out}")
endif()

# The importer's options reach it: a picture of opaque black, made from texels TINCTOR never
# writes (0x0001, alpha over zero fields), is raised by default and stays black with --dark=key.
execute_process(COMMAND printf "\\000\\001\\000\\001\\377\\377\\000\\001" OUTPUT_FILE "${WORK_DIR}/dark.rgba16")
run("${prefix}/bin/tinctor-preview" "${WORK_DIR}/dark.rgba16" 2 "${game}/other/dark.png")
foreach(rule raise key)
  run("${importer}" --dark=${rule} "${game}/other/dark.png" "${WORK_DIR}/dark_${rule}.raw")
  run("${tool}" "${WORK_DIR}/dark_${rule}.raw" "${WORK_DIR}/dark_${rule}.rgba16")
  file(SHA256 "${WORK_DIR}/dark_${rule}.rgba16" dark_${rule})
endforeach()
if(dark_raise STREQUAL dark_key)
  message(FATAL_ERROR "the dark picture comes out the same either way, and can tell nothing")
endif()
set(binary "${WORK_DIR}/options")
run(${CMAKE_COMMAND} -S "${game}" -B "${binary}" -G Ninja -DCMAKE_PREFIX_PATH=${prefix} -DMODE=import_options)
run(${CMAKE_COMMAND} --build "${binary}")
file(SHA256 "${binary}/raised/dark.rgba16" got_raise)
file(SHA256 "${binary}/keyed/dark.rgba16" got_key)
expect("IMPORT_OPTIONS" "${got_raise}:${got_key}" "${dark_raise}:${dark_key}")
file(REMOVE_RECURSE "${game}/other" "${game}/more" "${WORK_DIR}/refused" "${binary}")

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

# The make example, on the same sources (their folder given with a trailing slash); the imported
# pixels kept out of the output folder.
file(COPY "${SOURCE_DIR}/examples/make/Makefile" DESTINATION "${WORK_DIR}/make_example")
check_round("make example" "${WORK_DIR}/make_example/out" make -C "${WORK_DIR}/make_example" -j4
            TINCTOR=${tool} TINCTOR_IMPORT=${importer} SOURCE_DIR=${textures}/
            OUTPUT_DIR=${WORK_DIR}/make_example/out IMPORT_DIR=${WORK_DIR}/make_example/imported)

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

file(REMOVE_RECURSE "${WORK_DIR}")
