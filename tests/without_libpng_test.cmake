# A game that adds this project with add_subdirectory on a machine without libpng, and gives a
# PNG source: the configure step stops, and both the project's warning and the function's error
# say what is missing and which package to install.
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
file(REMOVE_RECURSE "${WORK_DIR}")
