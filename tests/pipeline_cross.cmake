# The README's game cross-compiled for the console's big-endian MIPS CPU, part of
# pipeline_test.cmake. With the installed package (a toolchain file that finds packages in the
# cross root only) and with this project added by add_subdirectory (a toolchain file naming C and
# C++ compilers for the target), each with Ninja and Unix Makefiles: the game, run under
# qemu-mips, prints what the same game built for this machine prints, its textures aligned to 8,
# and every texel read natively as a 16-bit value is the texel. Added with add_subdirectory, the
# programs that convert are this machine's, built by a build of their own or taken from
# TINCTOR_HOST_PATH, and nothing of the programs is built for the target. The generated files
# compile freestanding, as a bare-metal console toolchain compiles them, with each texture's
# symbol aligned to 8 in the object and declared so in the header. The package is found from a 32-bit build, its packing library
# refused there by name. The same game for 64-bit MIPS, where its compiler is installed.
find_program(mips_cc mips-linux-gnu-gcc)
find_program(mips_cxx mips-linux-gnu-g++)
find_program(mips_readelf mips-linux-gnu-readelf)
if(NOT mips_cc OR NOT mips_cxx OR NOT mips_readelf)
  message(STATUS "pipeline_cross: skipped: no mips-linux-gnu-gcc, -g++ or -readelf (Debian: "
                 "gcc-mips-linux-gnu g++-mips-linux-gnu)")
  return()
endif()
find_program(qemu_mips qemu-mips)
if(NOT qemu_mips)
  message(STATUS "pipeline_cross: skipped: no qemu-mips to run the game (Debian: qemu-user)")
  return()
endif()
set(toolchains "${SOURCE_DIR}/cmake/toolchains")

set(console "${WORK_DIR}/console")
file(COPY "${SOURCE_DIR}/tests/console_game/" DESTINATION "${console}")
# As the README lays out the art: subfolders, an upper-case .PNG.
set(art_files env/walls/stone.png env/floor.png sprites/hero.PNG)
set(rows 3)
foreach(file IN LISTS art_files)
  make_picture("${console}/art/${file}" ${rows} ${rows})
  math(EXPR rows "${rows} + 2")
endforeach()

# Configures and builds the game; gives the build folder's log in last_log on failure.
function(build_game binary generator)
  file(REMOVE_RECURSE "${binary}")
  execute_process(COMMAND ${CMAKE_COMMAND} -S "${console}" -B "${binary}" -G "${generator}" ${ARGN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(status EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} --build "${binary}" --parallel 4
                    RESULT_VARIABLE status OUTPUT_VARIABLE built ERROR_VARIABLE built)
    string(APPEND log "${built}")
  endif()
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the game in ${binary} (${generator}) did not build:\n${log}")
  endif()
endfunction()

function(game_output binary out_var)
  execute_process(COMMAND ${ARGN} "${binary}/game" RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN} ${binary}/game gave ${status}:\n${out}")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

# The game for this machine: the listing it prints is worked out from the programs run by hand,
# and on this little-endian machine most texels read natively are not the texel, so the count
# can tell.
set(host_game "${WORK_DIR}/console_host")
build_game("${host_game}" Ninja -DCMAKE_PREFIX_PATH=${prefix})
game_output("${host_game}" host_listing)
set(want "")
set(texels 0)
set(console_names "")
foreach(file IN LISTS art_files)
  string(REGEX REPLACE "\\.[^.]*$" "" name "${file}")
  list(APPEND console_names "${name}")
  set(file_of_${name} "${file}")
endforeach()
list(SORT console_names)
foreach(name IN LISTS console_names)
  run("${importer}" --texels "${console}/art/${file_of_${name}}" "${WORK_DIR}/texture.rgba16")
  file(SIZE "${WORK_DIR}/texture.rgba16" size)
  fnv1a("${WORK_DIR}/texture.rgba16" hash)
  math(EXPR height "${size} / 16")
  string(APPEND want "${name}: 8 x ${height}, ${size} bytes, ${hash}, aligned\n")
  math(EXPR texels "${texels} + ${size} / 2")
endforeach()
file(REMOVE "${WORK_DIR}/texture.rgba16")
string(REGEX MATCH "\n([0-9]+) texels, ([0-9]+) of them read natively as the texel\n$" tail "${host_listing}")
if(NOT host_listing STREQUAL "${want}${CMAKE_MATCH_1} texels, ${CMAKE_MATCH_2} of them read natively as the texel\n"
   OR NOT CMAKE_MATCH_1 EQUAL texels OR NOT CMAKE_MATCH_2 LESS texels)
  message(FATAL_ERROR "the game built for this machine printed\n${host_listing}\nnot\n${want}"
                      "${texels} texels, fewer of them read natively as the texel")
endif()
set(console_listing "${want}${texels} texels, ${texels} of them read natively as the texel\n")

# The machine (e_machine) an ELF program is for.
function(elf_machine program out_var)
  file(READ "${program}" machine OFFSET 18 LIMIT 2 HEX)
  set(${out_var} "${machine}" PARENT_SCOPE)
endfunction()
elf_machine("${tool}" this_machine)

# The generated files, compiled freestanding for the target: each texture's symbol at a multiple
# of 8 in a section aligned to 8 or more, and the header telling the compiler so.
function(expect_aligned_object binary compiler readelf)
  set(embed_dir "${binary}/textures_embed")
  set(probe "#include \"textures.h\"\n")
  foreach(name IN LISTS console_names)
    string(MAKE_C_IDENTIFIER "textures_${name}" id)
    string(APPEND probe "_Static_assert(__alignof__(${id}) >= 8, \"${id} is declared without its alignment\");\n")
  endforeach()
  file(WRITE "${embed_dir}/textures_probe.c" "${probe}")
  foreach(file data table probe)
    set(object "${binary}/freestanding_${file}.o")
    run("${compiler}" -std=c11 -ffreestanding -nostdlib -O2 -Wall -Werror -I "${embed_dir}/include"
        -c "${embed_dir}/textures_${file}.c" -o "${object}")
  endforeach()
  execute_process(COMMAND "${readelf}" -sW "${binary}/freestanding_data.o" OUTPUT_VARIABLE symbols)
  execute_process(COMMAND "${readelf}" -SW "${binary}/freestanding_data.o" OUTPUT_VARIABLE sections)
  string(REPLACE "\n" ";" sections "${sections}")
  foreach(name IN LISTS console_names)
    string(MAKE_C_IDENTIFIER "textures_${name}" id)
    if(NOT symbols MATCHES "\n *[0-9]+: ([0-9a-f]+) +[0-9]+ +[A-Z]+ +GLOBAL +[A-Z]+ +([0-9]+) ${id}\n")
      message(FATAL_ERROR "${binary}: no global ${id} in the freestanding object:\n${symbols}")
    endif()
    set(value ${CMAKE_MATCH_1})
    set(index ${CMAKE_MATCH_2})
    math(EXPR offset "0x${value} % 8")
    set(alignment "")
    foreach(line IN LISTS sections)
      if(line MATCHES "^ *\\[ *${index}\\] .* ([0-9]+)$")
        set(alignment ${CMAKE_MATCH_1})
      endif()
    endforeach()
    if(NOT offset EQUAL 0 OR NOT alignment OR alignment LESS 8)
      message(FATAL_ERROR "${binary}: ${id} is at 0x${value} in a section aligned to "
                          "'${alignment}', not at a multiple of 8 in one aligned to 8 or more")
    endif()
  endforeach()
endfunction()

# The game for 32-bit big-endian MIPS, each way, with each generator.
foreach(generator Ninja "Unix Makefiles")
  string(MAKE_C_IDENTIFIER "${generator}" tag)
  foreach(way package add_subdirectory)
    set(binary "${WORK_DIR}/console_mips_${way}_${tag}")
    if(way STREQUAL "package")
      build_game("${binary}" "${generator}" -DCMAKE_TOOLCHAIN_FILE=${toolchains}/mips-linux-gnu.cmake
                 -DCMAKE_PREFIX_PATH=${prefix})
    else()
      build_game("${binary}" "${generator}" -DCMAKE_TOOLCHAIN_FILE=${toolchains}/mips-linux-gnu.cmake
                 -DTINCTOR_SOURCE_DIR=${SOURCE_DIR})
      foreach(program TINCTOR tinctor-import)
        elf_machine("${binary}/tinctor/host/${program}" machine)
        expect("${generator}, add_subdirectory: the machine of ${program}" "${machine}" "${this_machine}")
      endforeach()
      if(EXISTS "${binary}/tinctor/tool" OR EXISTS "${binary}/tinctor/import" OR EXISTS "${binary}/tinctor/store")
        message(FATAL_ERROR "${generator}, add_subdirectory: the programs were built for the target too")
      endif()
    endif()
    elf_machine("${binary}/game" machine)
    if(machine STREQUAL this_machine)
      message(FATAL_ERROR "${generator}, ${way}: the game was built for this machine, not MIPS")
    endif()
    game_output("${binary}" listing "${qemu_mips}" -L /usr/mips-linux-gnu)
    expect("${generator}, ${way}: the game under qemu-mips prints" "${listing}" "${console_listing}")
    if(generator STREQUAL "Ninja")
      expect_aligned_object("${binary}" "${mips_cc}" "${mips_readelf}")
    endif()
  endforeach()
endforeach()

# Added with add_subdirectory, the programs of an installed package for this machine, named by
# TINCTOR_HOST_PATH: nothing is built for it.
set(binary "${WORK_DIR}/console_mips_host_path")
build_game("${binary}" Ninja -DCMAKE_TOOLCHAIN_FILE=${toolchains}/mips-linux-gnu.cmake
           -DTINCTOR_SOURCE_DIR=${SOURCE_DIR} -DTINCTOR_HOST_PATH=${prefix})
if(EXISTS "${binary}/tinctor/host")
  message(FATAL_ERROR "with TINCTOR_HOST_PATH, the programs were built all the same")
endif()
game_output("${binary}" listing "${qemu_mips}" -L /usr/mips-linux-gnu)
expect("TINCTOR_HOST_PATH: the game under qemu-mips prints" "${listing}" "${console_listing}")

# Added with add_subdirectory, where neither a package nor a compiler for this machine is there:
# the configure step stops saying which of them to give.
foreach(row "-DTINCTOR_HOST_PATH=${WORK_DIR}|TINCTOR_HOST_PATH is [^\n]* which holds no installed tinctor"
            "-DTINCTOR_HOST_CXX_COMPILER=${WORK_DIR}/no-such-c++|for the building machine with [^\n]*/no-such-c\\+\\+ failed \\(set TINCTOR_HOST_CXX_COMPILER")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 setting)
  list(GET row 1 pattern)
  set(binary "${WORK_DIR}/console_refused")
  file(REMOVE_RECURSE "${binary}")
  execute_process(COMMAND ${CMAKE_COMMAND} -S "${console}" -B "${binary}" -G Ninja
                  -DCMAKE_TOOLCHAIN_FILE=${toolchains}/mips-linux-gnu.cmake
                  -DTINCTOR_SOURCE_DIR=${SOURCE_DIR} "${setting}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(REGEX REPLACE "\n +" " " flat "${out}")
  if(status EQUAL 0 OR NOT flat MATCHES "${pattern}")
    message(FATAL_ERROR "${setting}: configure gave ${status}, without '${pattern}':\n${out}")
  endif()
endforeach()

# The package from a 32-bit build without a toolchain file: the programs and the function are
# found, the packing library is not defined, and asked for it is refused, saying why.
set(c32 "${WORK_DIR}/c32")
file(WRITE "${c32}/CMakeLists.txt"
  "cmake_minimum_required(VERSION 3.25)\nproject(c32 C)\n"
  "find_package(tinctor 1.0 REQUIRED \${WANT})\n"
  "if(NOT TARGET tinctor::TINCTOR OR NOT TARGET tinctor::tinctor-import OR NOT COMMAND tinctor_add_textures)\n"
  "  message(FATAL_ERROR \"the programs or the function are missing\")\nendif()\n"
  "if(TARGET tinctor::texel)\n  message(FATAL_ERROR \"tinctor::texel defined in a 32-bit build\")\nendif()\n")
run(${CMAKE_COMMAND} -S "${c32}" -B "${c32}/build" -DCMAKE_C_COMPILER=${mips_cc} -DCMAKE_PREFIX_PATH=${prefix})
execute_process(COMMAND ${CMAKE_COMMAND} -S "${c32}" -B "${c32}/build" "-DWANT=COMPONENTS;texel"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
string(REGEX REPLACE "\n +" " " flat "${out}")
if(status EQUAL 0 OR NOT flat MATCHES "tinctor::texel, the packing library, is built for [^\n]* \\(64-bit\\), and this build is for [^\n]* \\(32-bit\\)")
  message(FATAL_ERROR "COMPONENTS texel from a 32-bit build gave ${status}:\n${out}")
endif()

# The same plain find_package line under the toolchain file, whose CMAKE_FIND_ROOT_PATH_MODE_PACKAGE
# ONLY keeps the package out of reach unless tinctor_DIR names it.
run(${CMAKE_COMMAND} -S "${c32}" -B "${c32}/toolchain" -DCMAKE_TOOLCHAIN_FILE=${toolchains}/mips-linux-gnu.cmake
    -Dtinctor_DIR=${prefix}/lib/cmake/tinctor)

# 64-bit big-endian MIPS, with the package, where its compiler is installed.
find_program(mips64_cc mips64-linux-gnuabi64-gcc)
find_program(qemu_mips64 qemu-mips64)
if(mips64_cc AND qemu_mips64)
  set(binary "${WORK_DIR}/console_mips64")
  build_game("${binary}" Ninja -DCMAKE_TOOLCHAIN_FILE=${toolchains}/mips64-linux-gnuabi64.cmake
             -DCMAKE_PREFIX_PATH=${prefix})
  game_output("${binary}" listing "${qemu_mips64}" -L /usr/mips64-linux-gnuabi64)
  expect("mips64, package: the game under qemu-mips64 prints" "${listing}" "${console_listing}")
else()
  message(STATUS "pipeline_cross: no mips64-linux-gnuabi64-gcc or qemu-mips64: 64-bit MIPS left out")
endif()
