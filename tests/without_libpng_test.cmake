# A game that adds this project with add_subdirectory on a machine without libpng, and gives a
# PNG source: the configure step stops, and both the project's warning and the function's error
# say what is missing and which package to install; cross-compiled for the console too, where
# that is libpng for the building machine.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DCXX=... -P without_libpng_test.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/game/art")
file(COPY_FILE "${SOURCE_DIR}/docs/brick.png" "${WORK_DIR}/game/art/brick.png")
file(WRITE "${WORK_DIR}/game/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)
project(game CXX)
add_subdirectory([[${SOURCE_DIR}]] tinctor)
tinctor_add_textures(textures OUTPUT_DIR out BASE_DIR art SOURCES art/brick.png)
")
execute_process(COMMAND ${CMAKE_COMMAND} -S "${WORK_DIR}/game" -B "${WORK_DIR}/build"
                        -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(status EQUAL 0)
  message(FATAL_ERROR "a PNG source was taken without libpng:\n${out}")
endif()
# CMake wraps its messages' lines; the words are compared with the wrapping undone.
string(REGEX REPLACE "[ \n]+" " " words "${out}")
foreach(expected
    "libpng was not found, so tinctor-import and tinctor-preview are not built"
    "apt-get install libpng-dev; Fedora: libpng-devel) and configure again"
    "art/brick.png is a PNG picture, and tinctor::tinctor-import is not there"
    "(Debian: apt-get install libpng-dev, then configure TINCTOR again)")
  string(FIND "${words}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "not said: ${expected}\n${out}")
  endif()
endforeach()

# The same game cross-compiled for big-endian MIPS: the programs are the building machine's, and
# so is the libpng the messages send the user to install.
find_program(mips_cc mips-linux-gnu-gcc)
find_program(mips_cxx mips-linux-gnu-g++)
if(NOT mips_cc OR NOT mips_cxx)
  message(STATUS "cross-compiled: skipped: no mips-linux-gnu-gcc and -g++")
else()
  file(REMOVE_RECURSE "${WORK_DIR}/build")
  execute_process(COMMAND ${CMAKE_COMMAND} -S "${WORK_DIR}/game" -B "${WORK_DIR}/build"
                          -DCMAKE_TOOLCHAIN_FILE=${SOURCE_DIR}/cmake/toolchains/mips-linux-gnu.cmake
                          -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(REGEX REPLACE "[ \n]+" " " words "${out}")
  if(status EQUAL 0 OR words MATCHES "target system")
    message(FATAL_ERROR "cross-compiled, a PNG source was taken without libpng, or the target's "
                        "libpng was asked for:\n${out}")
  endif()
  foreach(expected
      "libpng was not found on the building machine, where tinctor-import runs"
      "Install libpng's development files on this machine (Debian and Ubuntu: apt-get install libpng-dev"
      "art/brick.png is a PNG picture, and tinctor::tinctor-import is not there")
    string(FIND "${words}" "${expected}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "cross-compiled, not said: ${expected}\n${out}")
    endif()
  endforeach()
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
