# Read by cpack for each kind of package it makes (CPACK_PROJECT_CONFIG_FILE).
cmake_policy(VERSION 3.25)
if(CPACK_GENERATOR STREQUAL "DEB")
  # The Debian package alone gets lintian's overrides (Install.cmake keeps them out of a plain
  # install).
  list(APPEND CPACK_INSTALL_CMAKE_PROJECTS "${CPACK_TINCTOR_BINARY_DIR};tinctor;debian;/")
  if(CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
    # Without these, CPack would make a package that declares no dependencies, and whose
    # programs then fail to start where libpng is not installed.
    set(usable TRUE)
    foreach(tool dpkg-shlibdeps file)
      find_program(TINCTOR_PROGRAM_${tool} ${tool})
      execute_process(COMMAND "${TINCTOR_PROGRAM_${tool}}" --version RESULT_VARIABLE status
                      OUTPUT_QUIET ERROR_QUIET)
      if(NOT TINCTOR_PROGRAM_${tool} OR NOT status EQUAL 0)
        set(usable FALSE)
      endif()
    endforeach()
    if(NOT usable)
      message(FATAL_ERROR "The programs link shared libraries, and the Debian package must name "
                          "the packages that provide them: cpack needs dpkg-shlibdeps and file "
                          "for that (Debian: apt-get install dpkg-dev file).")
    endif()
  endif()
endif()
