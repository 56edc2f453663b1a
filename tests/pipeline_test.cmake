# TINCTOR in a game's build, as a user gets it: tinctor_add_textures from the installed package
# with Ninja and with make, the same from the build tree, and the make example.
# For each: a parallel build of a few dozen sources gives the exact bytes; a second build
# converts nothing; a touched source is converted alone; a new tool converts everything; a
# source of 2 bytes fails the build, keeps its old output's bytes and time stamp, and is tried
# again by the next build.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DCXX=... -P pipeline_test.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
set(textures "${WORK_DIR}/textures")
set(tool "${prefix}/bin/TINCTOR")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}")
  endif()
endfunction()

execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}" OUTPUT_QUIET)

# Thirty-six sources of different lengths and bytes; what each must become comes from the
# installed tool run by hand.
set(names "")
foreach(i RANGE 10 45)
  string(REPEAT "${i}~ Az" ${i} content)
  file(WRITE "${textures}/tex_${i}.raw" "${content}")
  list(APPEND names tex_${i})
endforeach()
function(reset_sources)
  foreach(i RANGE 10 45)
    string(REPEAT "${i}~ Az" ${i} content)
    file(WRITE "${textures}/tex_${i}.raw" "${content}")
  endforeach()
endfunction()
file(MAKE_DIRECTORY "${WORK_DIR}/expected")
foreach(name IN LISTS names)
  run("${tool}" "${textures}/${name}.raw" "${WORK_DIR}/expected/${name}.rgba16")
endforeach()

function(expect_exact_outputs where)
  foreach(name IN LISTS names)
    file(SHA256 "${WORK_DIR}/expected/${name}.rgba16" want)
    file(SHA256 "${where}/${name}.rgba16" got)
    if(NOT want STREQUAL got)
      message(FATAL_ERROR "${where}/${name}.rgba16 differs from the tool's own output")
    endif()
  endforeach()
endfunction()

# Runs a build and gives its status and the names it converted.
function(build label status_var converted_var)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(REGEX MATCHALL "Converting tex_[0-9]+" lines "${out}")
  list(TRANSFORM lines REPLACE "Converting " "")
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
  list(LENGTH converted n)
  expect("${label}: first build converts all" "${n}" 36)

  build("${label}" status converted ${command})
  expect("${label}: second build" "${status}:${converted}" "0:")

  execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1.1)
  file(TOUCH "${textures}/tex_20.raw")
  build("${label}" status converted ${command})
  expect("${label}: after touching one" "${status}:${converted}" "0:tex_20")

  file(TOUCH "${tool}")
  build("${label}" status converted ${command})
  list(LENGTH converted n)
  expect("${label}: after a new tool" "${status}:${n}" "0:36")

  # A source of 2 bytes: the build fails, the old output stays as it was, and the next build
  # tries it again.
  file(SHA256 "${out}/tex_33.rgba16" old_hash)
  file(TIMESTAMP "${out}/tex_33.rgba16" old_time "%Y%m%d%H%M%S")
  execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1.1)
  file(WRITE "${textures}/tex_33.raw" "ab")
  foreach(attempt 1 2)
    build("${label}" status converted ${command})
    if(status EQUAL 0)
      message(FATAL_ERROR "${label}: a source of 2 bytes did not fail the build\n${last_log}")
    endif()
    expect("${label}: failing build ${attempt} tries the bad source" "${converted}" "tex_33")
    if(NOT last_log MATCHES "Out of memory Error")
      message(FATAL_ERROR "${label}: the failure's message is not in the build log:\n${last_log}")
    endif()
    file(SHA256 "${out}/tex_33.rgba16" hash)
    file(TIMESTAMP "${out}/tex_33.rgba16" time "%Y%m%d%H%M%S")
    expect("${label}: the old output after a failure" "${hash}:${time}" "${old_hash}:${old_time}")
  endforeach()
endfunction()

# tinctor_add_textures with the installed package, with Ninja and with make.
foreach(generator Ninja "Unix Makefiles")
  string(MAKE_C_IDENTIFIER "${generator}" tag)
  set(consumer "${WORK_DIR}/consumer_${tag}")
  run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/tests/pipeline_consumer" -B "${consumer}" -G "${generator}"
      -DCMAKE_PREFIX_PATH=${prefix} -DTEXTURES=${textures})
  file(READ "${consumer}/outputs.txt" listed)
  list(LENGTH listed n)
  expect("${generator}: outputs listed" "${n}" 36)
  check_round("${generator}" "${consumer}/converted" ${CMAKE_COMMAND} --build "${consumer}" --parallel 8)
endforeach()

# The make example, on the same sources.
file(COPY "${SOURCE_DIR}/examples/make/Makefile" DESTINATION "${WORK_DIR}/make_example")
check_round("make example" "${WORK_DIR}/make_example/out" make -C "${WORK_DIR}/make_example" -j8
            TINCTOR=${tool} SOURCE_DIR=${textures} OUTPUT_DIR=${WORK_DIR}/make_example/out)

# From the build tree: this project added with add_subdirectory builds the tool first.
set(consumer "${WORK_DIR}/consumer_build_tree")
run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/tests/pipeline_consumer" -B "${consumer}" -G Ninja
    -DTINCTOR_SOURCE_DIR=${SOURCE_DIR} -DTEXTURES=${textures} -DCMAKE_CXX_COMPILER=${CXX})
reset_sources()
run(${CMAKE_COMMAND} --build "${consumer}" --parallel 8)
expect_exact_outputs("${consumer}/converted")

file(REMOVE_RECURSE "${WORK_DIR}")
