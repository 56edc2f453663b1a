# Included by the top-level CMakeLists.txt when a cross-compiled game adds this project with
# add_subdirectory. tinctor_add_textures runs TINCTOR and tinctor-import while the game builds, so
# they must be programs of the building machine, never built with the target's compilers. As
# LLVM builds its tablegen: a build of their own in <binary folder>/host, configured here with
# the building machine's C++ compiler and no toolchain file, built before the first texture; or,
# with TINCTOR_HOST_PATH, the programs of an installed tinctor package for the building machine,
# as Qt's QT_HOST_PATH names its host tools. Only the packing library is built for the target,
# and only where the game links tinctor::texel.
set(TINCTOR_HOST_PATH "" CACHE PATH
    "Prefix of an installed tinctor for the building machine (such as /usr), whose programs a cross build runs; empty: build them")
set(TINCTOR_HOST_CXX_COMPILER "" CACHE FILEPATH
    "The building machine's C++ compiler, for the programs a cross build runs; empty: c++, g++ or clang++ from PATH")

function(_tinctor_host_program name location)
  add_executable(tinctor_host_${name} IMPORTED GLOBAL)
  set_target_properties(tinctor_host_${name} PROPERTIES IMPORTED_LOCATION "${location}")
  add_executable(tinctor::${name} ALIAS tinctor_host_${name})
endfunction()

string(CONCAT tinctor_no_libpng "libpng was not found on the building machine, where tinctor-import runs, so "
    "tinctor_add_textures takes no PNG sources. Install libpng's development files on this machine "
    "(Debian and Ubuntu: apt-get install libpng-dev; Fedora: libpng-devel) and configure again.")
if(TINCTOR_HOST_PATH)
  set(programs "${TINCTOR_HOST_PATH}/lib/cmake/tinctor/tinctorProgramTargets.cmake")
  if(NOT EXISTS "${programs}")
    message(FATAL_ERROR "TINCTOR_HOST_PATH is ${TINCTOR_HOST_PATH}, which holds no installed tinctor "
                        "(no lib/cmake/tinctor/tinctorProgramTargets.cmake there)")
  endif()
  # The package's own names, made visible to the whole game.
  include("${programs}")
  foreach(name TINCTOR tinctor-import)
    if(TARGET tinctor::${name})
      get_target_property(location tinctor::${name} LOCATION)
      message(STATUS "tinctor: ${name} of the building machine: ${location}")
      set_target_properties(tinctor::${name} PROPERTIES IMPORTED_GLOBAL TRUE)
    endif()
  endforeach()
  if(NOT TARGET tinctor::tinctor-import)
    message(WARNING "The tinctor in ${TINCTOR_HOST_PATH} has no tinctor-import: ${tinctor_no_libpng}")
  endif()
else()
  if(NOT TINCTOR_HOST_CXX_COMPILER)
    find_program(tinctor_host_compiler NAMES c++ g++ clang++ NO_CMAKE_FIND_ROOT_PATH NO_CACHE)
    if(NOT tinctor_host_compiler)
      message(FATAL_ERROR "This cross build runs TINCTOR and tinctor-import on the building machine, "
                          "and no C++ compiler for this machine was found (c++, g++, clang++): set "
                          "TINCTOR_HOST_CXX_COMPILER to one (Debian: apt-get install g++), or "
                          "TINCTOR_HOST_PATH to the prefix of an installed tinctor (such as /usr)")
    endif()
    set(TINCTOR_HOST_CXX_COMPILER "${tinctor_host_compiler}" CACHE FILEPATH "" FORCE)
  endif()
  set(host "${PROJECT_BINARY_DIR}/host")
  set(described "${host}/programs.cmake")
  # Configured once; its own build runs CMake again when this project's files change. What the
  # target's build sets in the environment (a cross SDK's CC and CXX, its flags, a toolchain
  # file) is not for it.
  set(stamp "${host}/configured-with.txt")
  set(configured "")
  if(EXISTS "${stamp}" AND EXISTS "${described}")
    file(READ "${stamp}" configured)
  endif()
  set(configuration "${TINCTOR_HOST_CXX_COMPILER} ${CMAKE_DISABLE_FIND_PACKAGE_PNG}")
  if(NOT configured STREQUAL configuration)
    message(STATUS "tinctor: configuring TINCTOR and tinctor-import for the building machine with "
                   "${TINCTOR_HOST_CXX_COMPILER} in ${host}")
    file(REMOVE_RECURSE "${host}")
    set(passed "")
    if(CMAKE_MAKE_PROGRAM)
      list(APPEND passed "-DCMAKE_MAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}")
    endif()
    # A game's build that keeps libpng out keeps it out of the programs too.
    if(DEFINED CMAKE_DISABLE_FIND_PACKAGE_PNG)
      list(APPEND passed "-DCMAKE_DISABLE_FIND_PACKAGE_PNG=${CMAKE_DISABLE_FIND_PACKAGE_PNG}")
    endif()
    execute_process(
      COMMAND "${CMAKE_COMMAND}" -E env --unset=CC --unset=CXX --unset=CFLAGS --unset=CXXFLAGS
              --unset=CPPFLAGS --unset=LDFLAGS --unset=CMAKE_TOOLCHAIN_FILE
              "${CMAKE_COMMAND}" -S "${PROJECT_SOURCE_DIR}" -B "${host}" -G "${CMAKE_GENERATOR}"
              ${passed} -DCMAKE_BUILD_TYPE=Release
              "-DCMAKE_CXX_COMPILER=${TINCTOR_HOST_CXX_COMPILER}"
              -DTINCTOR_BUILD_TESTS=OFF -DTINCTOR_INSTALL=OFF -DTINCTOR_PACKAGE=OFF
              "-DTINCTOR_DESCRIBE_PROGRAMS=${described}"
      RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
    if(NOT status EQUAL 0 OR NOT EXISTS "${described}")
      message(FATAL_ERROR "Configuring TINCTOR and tinctor-import for the building machine with "
                          "${TINCTOR_HOST_CXX_COMPILER} failed (set TINCTOR_HOST_CXX_COMPILER to "
                          "another compiler, or TINCTOR_HOST_PATH to the prefix of an installed "
                          "tinctor):\n${said}")
    endif()
    file(WRITE "${stamp}" "${configuration}")
  endif()
  include("${described}")
  set(built TINCTOR)
  set(locations "${tinctor_host_TINCTOR}")
  if(DEFINED tinctor_host_tinctor-import)
    list(APPEND built tinctor-import)
    list(APPEND locations "${tinctor_host_tinctor-import}")
  else()
    message(WARNING "${tinctor_no_libpng}")
  endif()
  list(JOIN built " and " built_text)
  # Under make, a make of its own that shares the game's jobs (a plain command would build them
  # one file at a time).
  set(build_command "${CMAKE_COMMAND}" --build "${host}" --config Release --target ${built})
  if(CMAKE_GENERATOR MATCHES "Makefiles")
    set(build_command "$(MAKE)" -C "${host}" ${built})
  endif()
  add_custom_target(tinctor_host_programs
    COMMAND ${build_command}
    BYPRODUCTS ${locations}
    COMMENT "Building ${built_text} for the building machine"
    VERBATIM)
  foreach(name location IN ZIP_LISTS built locations)
    _tinctor_host_program(${name} "${location}")
    add_dependencies(tinctor_host_${name} tinctor_host_programs)
  endforeach()
endif()
include("${PROJECT_SOURCE_DIR}/cmake/TinctorTextures.cmake")

# The packing library for the target, where the game's toolchain names a C++ compiler (a compiler
# looked for here could be the building machine's).
set(tinctor_target_cxx "")
if(CMAKE_CXX_COMPILER AND IS_ABSOLUTE "${CMAKE_CXX_COMPILER}")
  set(tinctor_target_cxx "${CMAKE_CXX_COMPILER}")
elseif(CMAKE_CXX_COMPILER)
  find_program(tinctor_target_cxx "${CMAKE_CXX_COMPILER}" NO_CMAKE_FIND_ROOT_PATH NO_CACHE)
endif()
if(tinctor_target_cxx AND EXISTS "${tinctor_target_cxx}")
  enable_language(CXX)
  add_library(tinctor_warnings INTERFACE)
  add_subdirectory("${PROJECT_SOURCE_DIR}/texel" texel EXCLUDE_FROM_ALL)
endif()
