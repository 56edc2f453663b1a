# Installs the build into a fresh prefix, checks what lands there, and builds and runs a
# consumer project against the installed package.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DCXX=... -DLIBDIR=... [-DSANITIZERS=...]
#         -P install_test.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")
foreach(expected bin/TINCTOR share/man/man1/TINCTOR.1.gz include/texel/packing.hpp
                 ${LIBDIR}/pkgconfig/tinctor.pc share/doc/tinctor/examples/make/Makefile)
  if(NOT EXISTS "${prefix}/${expected}")
    message(FATAL_ERROR "not installed: ${expected}")
  endif()
endforeach()
# lintian's overrides belong to the Debian package alone.
if(EXISTS "${prefix}/share/lintian")
  message(FATAL_ERROR "a plain install put lintian's overrides in ${prefix}/share/lintian")
endif()
file(GLOB_RECURSE config "${prefix}/*/tinctorConfig.cmake")
if(NOT config)
  message(FATAL_ERROR "no tinctorConfig.cmake under ${prefix}")
endif()

# A library built with sanitizers needs their runtime in the program that links it.
set(flags "")
if(SANITIZERS)
  set(flags -DCMAKE_CXX_FLAGS=-fsanitize=${SANITIZERS})
endif()
run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/tests/install_consumer" -B "${WORK_DIR}/consumer"
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Release ${flags})
run(${CMAKE_COMMAND} --build "${WORK_DIR}/consumer")
run("${WORK_DIR}/consumer/texel_consumer")
run("${prefix}/bin/TINCTOR" "${SOURCE_DIR}/samples/gradient32x32.raw" "${WORK_DIR}/gradient16.raw")
file(SIZE "${WORK_DIR}/gradient16.raw" size)
if(NOT size EQUAL 2048)
  message(FATAL_ERROR "the installed tool wrote ${size} bytes, not 2048")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
