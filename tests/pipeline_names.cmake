# tinctor_add_textures and the names an art folder may hold, part of pipeline_test.cmake (PART
# function). Each name below is a raw source; a name a build rule can carry converts to the right
# bytes with both generators, and one it cannot stops the configure step naming the file and
# the character, before anything is converted. Whatever the name, nothing runs (the names try
# to make a file MARK), and stale removal takes only what the function made: a file of the
# user's in the output folder and the paths a hand-edited record names stay.
set(names_ok "it's" "star*" "eq=ual" "back`touch MARK`quote" "x*/inner" "open $(touch MARK"
             "dollar$HOME" "[set]" "co:lon")
# Each with the character its refusal names; ':' only with Unix Makefiles, which reads it as a rule's.
# A ';' would split this list: it stands as <semi>, put in as each file is written.
set(names_refused "a<semi>touch MARK<semi>|'<semi>'" "$(touch MARK)|'$(...)'" "m\${HOME}n|'\${'" "hash#|'#'" "say \"hi\"|'\"'" "back\\slash|'\\'")
set(names_pixels "abcdefghijkl")
file(WRITE "${WORK_DIR}/names_pixels.raw" "${names_pixels}")
run("${tool}" "${WORK_DIR}/names_pixels.raw" "${WORK_DIR}/names_pixels.rgba16")
file(SHA256 "${WORK_DIR}/names_pixels.rgba16" names_hash)

function(names_write folder)
  file(REMOVE_RECURSE "${folder}")
  foreach(name IN LISTS ARGN)
    file(WRITE "${folder}/${name}.raw" "${names_pixels}")
  endforeach()
endfunction()

# Nothing any name held has run, anywhere below the work folder.
function(names_expect_nothing_ran label)
  file(GLOB_RECURSE marks "${WORK_DIR}/MARK" "${WORK_DIR}/*/MARK")
  if(marks)
    message(FATAL_ERROR "${label}: a name ran a command: ${marks}")
  endif()
endfunction()

# Sources given by hand, with Ninja: names that differ only in case (one file on macOS and
# Windows) stop the configure step as a clash; a source not there yet is checked as any other,
# wherever it stands in the list; a folder given as a raw source fails the build with the
# function's own words.
set(folder "${WORK_DIR}/names_given")
file(WRITE "${folder}/CMakeLists.txt" [=[
cmake_minimum_required(VERSION 3.25)
project(given NONE)
find_package(tinctor REQUIRED)
if(MODE STREQUAL "case")
  tinctor_add_textures(t OUTPUT_DIR out SOURCES Stone.raw stone.raw)
elseif(MODE STREQUAL "unmade")
  tinctor_add_textures(t OUTPUT_DIR out SOURCES "gone#.raw" ok.raw)
else()
  tinctor_add_textures(t OUTPUT_DIR out SOURCES folder.raw)
endif()
]=])
file(WRITE "${folder}/Stone.raw" "${names_pixels}")
file(WRITE "${folder}/stone.raw" "${names_pixels}")
file(WRITE "${folder}/ok.raw" "${names_pixels}")
file(MAKE_DIRECTORY "${folder}/folder.raw")
foreach(row "case|configure|${folder}/Stone.raw and ${folder}/stone.raw would both make [^\n]*/out/stone.rgba16"
            "unmade|configure|a name the build cannot take: ${folder}/gone#.raw \\('#'\\); rename it"
            "folder|build|TINCTOR could not convert folder.raw")
  string(REPLACE "|" ";" row "${row}")
  list(POP_FRONT row mode step pattern)
  set(binary "${WORK_DIR}/names_given_build")
  file(REMOVE_RECURSE "${binary}")
  execute_process(COMMAND ${CMAKE_COMMAND} -S "${folder}" -B "${binary}" -G Ninja
                  -DCMAKE_PREFIX_PATH=${prefix} -DMODE=${mode}
                  RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(step STREQUAL "build" AND status EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} --build "${binary}"
                    RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
  endif()
  string(REGEX REPLACE "\n +" " " flat "${log}")
  if(status EQUAL 0 OR NOT flat MATCHES "${pattern}")
    message(FATAL_ERROR "given sources, ${mode}: the ${step} step gave ${status}, without '${pattern}':\n${log}")
  endif()
endforeach()
file(REMOVE_RECURSE "${folder}" "${binary}")

foreach(generator Ninja "Unix Makefiles")
  string(MAKE_C_IDENTIFIER "${generator}" tag)
  set(binary "${WORK_DIR}/names_${tag}")
  set(out "${binary}/out")

  # The names no build rule of this generator can carry: all named in one message, nothing made.
  set(folder "${WORK_DIR}/names_refused")
  file(REMOVE_RECURSE "${folder}")
  file(WRITE "${folder}/plain.raw" "${names_pixels}")
  foreach(row IN LISTS names_refused)
    string(REGEX REPLACE "\\|[^|]*$" "" name "${row}")
    string(REPLACE "<semi>" ";" name "${name}")
    file(WRITE "${folder}/${name}.raw" "${names_pixels}")
  endforeach()
  file(REMOVE_RECURSE "${binary}")
  execute_process(COMMAND ${CMAKE_COMMAND} -S "${game}" -B "${binary}" -G "${generator}"
                  -DCMAKE_PREFIX_PATH=${prefix} -DMODE=names -DNAMES_DIR=${folder}
                  RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
  string(REGEX REPLACE "\n +" " " flat "${log}")
  if(status EQUAL 0 OR NOT flat MATCHES "a name the build cannot take: ")
    message(FATAL_ERROR "${generator}: names no rule can carry gave ${status}:\n${log}")
  endif()
  foreach(row IN LISTS names_refused)
    string(REGEX REPLACE "\\|[^|]*$" "" name "${row}")
    string(REGEX REPLACE "^.*\\|" "" character "${row}")
    string(REPLACE "<semi>" ";" name "${name}")
    string(REPLACE "<semi>" ";" character "${character}")
    string(FIND "${flat}" "${folder}/${name}.raw (${character})" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${generator}: the refusal does not name ${name}.raw with ${character}:\n${log}")
    endif()
  endforeach()
  if(EXISTS "${out}")
    message(FATAL_ERROR "${generator}: a refused configure step made ${out}")
  endif()
  names_expect_nothing_ran("${generator}, refused names")

  # Every other name converts, but ':' with Unix Makefiles.
  set(folder "${WORK_DIR}/names_ok")
  names_write("${folder}" ${names_ok})
  # Pictures of formats no call converts, and an art program's working files.
  file(WRITE "${folder}/shield.tga" "")
  file(WRITE "${folder}/x*/photo.JPG" "")
  file(WRITE "${folder}/Thumbs.db" "")
  file(WRITE "${folder}/.DS_Store" "")
  file(REMOVE_RECURSE "${binary}")
  set(configure ${CMAKE_COMMAND} -S "${game}" -B "${binary}" -G "${generator}"
                -DCMAKE_PREFIX_PATH=${prefix} -DMODE=names -DNAMES_DIR=${folder})
  set(converted ${names_ok})
  if(generator MATCHES "Makefiles")
    execute_process(COMMAND ${configure} RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
    string(REGEX REPLACE "\n +" " " flat "${log}")
    if(status EQUAL 0 OR NOT flat MATCHES "cannot take: [^\n]*/names_ok/co:lon.raw \\(':'\\); rename it")
      message(FATAL_ERROR "${generator}: a name with ':' gave ${status}:\n${log}")
    endif()
    file(REMOVE "${folder}/co:lon.raw")
    list(REMOVE_ITEM converted "co:lon")
  endif()
  execute_process(COMMAND ${configure} RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
  string(REGEX REPLACE "\n +" " " flat "${log}")
  string(REGEX MATCHALL "[^ \n]+ is a picture no call converts" warned "${flat}")
  list(TRANSFORM warned REPLACE "^${folder}/(.*) is a picture no call converts" "\\1")
  expect("${generator}: configure with every other name, and the pictures it warns of" "${status}:${warned}"
         "0:shield.tga;x*/photo.JPG")
  if(NOT flat MATCHES "ImageMagick")
    message(FATAL_ERROR "${generator}: the warning does not point at the ImageMagick line:\n${log}")
  endif()
  run(${CMAKE_COMMAND} --build "${binary}")
  foreach(name IN LISTS converted)
    set(texture "${out}/${name}.rgba16")
    set(hash "")
    if(EXISTS "${texture}")
      file(SHA256 "${texture}" hash)
    endif()
    expect("${generator}: the texture of ${name}" "${hash}" "${names_hash}")
  endforeach()
  names_expect_nothing_ran("${generator}, every other name")

  # Stale removal: the texture of a source gone goes; a file of the user's in the output folder,
  # and the paths a hand-edited record adds (outside the folder, through '..', of another
  # extension), stay.
  # A source whose texture's path holds the user's own file, given for one configure step and
  # then gone: the user's file stays.
  file(WRITE "${out}/mine.rgba16" "the user's own")
  file(WRITE "${folder}/mine.raw" "${names_pixels}")
  run(${configure})
  file(REMOVE "${folder}/mine.raw")
  file(WRITE "${out}/notes.txt" "the user's own")
  file(WRITE "${WORK_DIR}/precious.rgba16" "the user's own")
  file(GLOB record "${binary}/CMakeFiles/tinctor/*/outputs.txt")
  file(APPEND "${record}" "${WORK_DIR}/precious.rgba16\n${out}/../../precious.rgba16\n${out}/notes.txt\n")
  file(REMOVE "${folder}/star*.raw")
  run(${configure})
  foreach(kept "${out}/mine.rgba16" "${out}/notes.txt" "${WORK_DIR}/precious.rgba16" "${out}/it's.rgba16")
    if(NOT EXISTS "${kept}")
      message(FATAL_ERROR "${generator}: removing the stale textures removed ${kept}")
    endif()
  endforeach()
  if(EXISTS "${out}/star*.rgba16")
    message(FATAL_ERROR "${generator}: the texture of a source gone stays")
  endif()
  # A record cut short, or naming another output folder, removes nothing.
  foreach(edit "output fol" "output folder: ${WORK_DIR}\n${out}/it's.rgba16")
    file(WRITE "${record}" "${edit}\n")
    file(REMOVE "${folder}/it's.raw")
    run(${configure})
    if(NOT EXISTS "${out}/it's.rgba16")
      message(FATAL_ERROR "${generator}: a record of '${edit}' removed ${out}/it's.rgba16")
    endif()
    file(WRITE "${folder}/it's.raw" "${names_pixels}")
    run(${configure})
  endforeach()
  file(REMOVE "${WORK_DIR}/precious.rgba16")
  names_expect_nothing_ran("${generator}, stale removal")
endforeach()
