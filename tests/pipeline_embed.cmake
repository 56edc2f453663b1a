# tinctor_add_textures(... EMBED), part of pipeline_test.cmake: a C and a C++ program linked with
# two generated libraries print every texture's name, sizes, a hash of its bytes and whether
# they are aligned to 8, against the converted files and the pictures' sizes. With Ninja and
# Unix Makefiles: a texture whose bytes change compiles only the bytes again; a picture of a new
# size gives its new sizes; a raw source that is not whole rows of WIDTH fails the build. Then the
# same programs built with the project's cross toolchains.
expected_listing(listing)
foreach(generator Ninja "Unix Makefiles")
  string(MAKE_C_IDENTIFIER "${generator}" tag)
  set(binary "${WORK_DIR}/embed_${tag}")
  run(${CMAKE_COMMAND} -S "${game}" -B "${binary}" -G "${generator}" -DCMAKE_PREFIX_PATH=${prefix} -DMODE=embed)
  run(${CMAKE_COMMAND} --build "${binary}" --parallel 4 --target print_c print_cpp)
  foreach(language c cpp)
    expect_listing("${generator}, ${language}" "${listing}" "${binary}/print_${language}")
  endforeach()

  # New bytes of the same size: the bytes are assembled again, nothing else compiled.
  execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1.1)
  file(WRITE "${embed}/strip.raw" "zyxwvutsrqponmlkjihgfedcba9876543210")
  execute_process(COMMAND ${CMAKE_COMMAND} --build "${binary}" --target print_c print_cpp
                  RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
  string(REGEX MATCHALL "[A-Za-z_]+\\.(c|cpp)\\.o" compiled "${log}")
  list(REMOVE_DUPLICATES compiled)
  expect("${generator}: compiled after new bytes" "${status}:${compiled}" "0:strips_data.c.o")
  expected_listing(listing)
  expect_listing("${generator}, new bytes" "${listing}" "${binary}/print_c")

  # A picture of a new size: its sizes follow at build time.
  make_picture("${textures}/props/barrel.png" 9 5)
  set(picture_height_props/barrel 9)
  run(${CMAKE_COMMAND} --build "${binary}" --target print_c print_cpp)
  expected_listing(listing)
  foreach(language c cpp)
    expect_listing("${generator}, a new size, ${language}" "${listing}" "${binary}/print_${language}")
  endforeach()
  make_picture("${textures}/props/barrel.png" 5 5)
  set(picture_height_props/barrel 5)
  file(WRITE "${embed}/strip.raw" "0123456789abcdefghijklmnopqrstuvwxyz")
  expected_listing(listing)

  execute_process(COMMAND ${CMAKE_COMMAND} --build "${binary}" --target uneven
                  RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
  string(REGEX REPLACE "\n +" " " log "${log}")
  if(status EQUAL 0 OR NOT log MATCHES "tinctor-import: uneven: uneven: 5 texels are not whole rows of WIDTH 4")
    message(FATAL_ERROR "${generator}: a raw source of 5 texels with WIDTH 4 gave ${status}:\n${log}")
  endif()
endforeach()

# The generated files with the cross compilers of the project's cross presets, the programs run
# under qemu (aarch64) and wine (Windows, COFF sections). Skipped where the compiler is not
# installed; built only where the emulator is not.
foreach(cross "aarch64-linux-gnu|aarch64-linux-gnu-gcc|qemu-aarch64;-L;/usr/aarch64-linux-gnu"
              "x86_64-w64-mingw32|x86_64-w64-mingw32-gcc-posix|wine")
  string(REPLACE "|" ";" cross "${cross}")
  list(GET cross 0 toolchain)
  list(GET cross 1 compiler)
  list(SUBLIST cross 2 -1 emulator)
  find_program(found_${toolchain} ${compiler})
  if(NOT found_${toolchain})
    message(STATUS "skipped: no ${compiler} to build the embedded textures for ${toolchain}")
    continue()
  endif()
  set(binary "${WORK_DIR}/embed_${toolchain}")
  run(${CMAKE_COMMAND} -S "${game}" -B "${binary}" -G Ninja -DMODE=embed
      -DCMAKE_TOOLCHAIN_FILE=${SOURCE_DIR}/cmake/toolchains/${toolchain}.cmake
      -Dtinctor_DIR=${prefix}/lib/cmake/tinctor)
  run(${CMAKE_COMMAND} --build "${binary}" --target print_c print_cpp)
  set(runner "")
  if(emulator)
    list(GET emulator 0 runner)
    find_program(found_${runner} ${runner})
  endif()
  if(runner AND found_${runner})
    set(ENV{WINEDEBUG} -all)
    foreach(language c cpp)
      set(program "${binary}/print_${language}")
      if(EXISTS "${program}.exe")
        string(APPEND program .exe)
      endif()
      expect_listing("${toolchain}, ${language}" "${listing}" ${emulator} "${program}")
    endforeach()
  endif()
endforeach()
