# The install rules: the programs, their man pages, the packing library as a CMake package (so
# that other asset tools can find_package(tinctor) and link tinctor::texel), the pkg-config file,
# the make example and the package's documents. Included from the top-level CMakeLists.txt.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
# Where man pages are read, they are installed compressed, as Debian's policy asks.
find_program(TINCTOR_GZIP gzip)
function(tinctor_install_compressed source destination name)
  if(UNIX AND TINCTOR_GZIP)
    set(compressed ${PROJECT_BINARY_DIR}/compressed/${name}.gz)
    add_custom_command(OUTPUT ${compressed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/compressed
      COMMAND ${TINCTOR_GZIP} -9nc ${PROJECT_SOURCE_DIR}/${source} > ${compressed}
      DEPENDS ${PROJECT_SOURCE_DIR}/${source})
    add_custom_target(compress_${name} ALL DEPENDS ${compressed})
    install(FILES ${compressed} DESTINATION ${destination})
  else()
    install(FILES ${source} DESTINATION ${destination} RENAME ${name})
  endif()
endfunction()

install(TARGETS TINCTOR EXPORT tinctorPrograms RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
tinctor_install_compressed(docs/TINCTOR.1 ${CMAKE_INSTALL_MANDIR}/man1 TINCTOR.1)
tinctor_install_compressed(docs/tinctor_add_textures.7 ${CMAKE_INSTALL_MANDIR}/man7 tinctor_add_textures.7)
if(TARGET tinctor-preview)
  install(TARGETS tinctor-preview RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  tinctor_install_compressed(docs/tinctor-preview.1 ${CMAKE_INSTALL_MANDIR}/man1 tinctor-preview.1)
endif()
if(TARGET tinctor-import)
  install(TARGETS tinctor-import EXPORT tinctorPrograms RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  tinctor_install_compressed(docs/tinctor-import.1 ${CMAKE_INSTALL_MANDIR}/man1 tinctor-import.1)
endif()
install(TARGETS texel EXPORT tinctorTexel
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES texel/packing.hpp DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/texel)
# Not below a multiarch library folder: find_package looks there only in projects that enable a
# language, and a game's texture step may enable none.
set(tinctor_package_dir lib/cmake/tinctor)
# The programs and the function serve a build for any target, as the building machine's tools
# (the version file takes every architecture); the packing library is code for this one machine,
# in a file of its own that the package's configuration loads only in a build for it.
install(EXPORT tinctorPrograms NAMESPACE tinctor:: DESTINATION ${tinctor_package_dir}
        FILE tinctorProgramTargets.cmake)
install(EXPORT tinctorTexel NAMESPACE tinctor:: DESTINATION ${tinctor_package_dir}
        FILE tinctorTexelTargets.cmake)
math(EXPR TINCTOR_POINTER_BITS "${CMAKE_SIZEOF_VOID_P} * 8")
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" TINCTOR_PROCESSOR)
configure_package_config_file(cmake/tinctorConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tinctorConfig.cmake INSTALL_DESTINATION ${tinctor_package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tinctorConfigVersion.cmake
  COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${PROJECT_BINARY_DIR}/tinctorConfig.cmake
              ${PROJECT_BINARY_DIR}/tinctorConfigVersion.cmake
              cmake/TinctorTextures.cmake
              cmake/TinctorConvertQuietly.cmake
        DESTINATION ${tinctor_package_dir})
# pkg-config, for builds that are not CMake's; relocatable, as the package may be.
set(tinctor_pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH TINCTOR_PC_TO_PREFIX /${tinctor_pkgconfig_dir} /)
string(REGEX REPLACE "/$" "" TINCTOR_PC_TO_PREFIX "${TINCTOR_PC_TO_PREFIX}")
configure_file(cmake/tinctor.pc.in ${PROJECT_BINARY_DIR}/tinctor.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tinctor.pc DESTINATION ${tinctor_pkgconfig_dir})
install(FILES docs/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES examples/make/Makefile DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/make)
if(UNIX)
  tinctor_install_compressed(docs/changelog ${CMAKE_INSTALL_DOCDIR} changelog.Debian)
endif()
# lintian's overrides for the static programs belong to the Debian package alone: in a
# component that a plain install leaves out and the package's settings add (Packaging.cmake).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             docs/lintian-overrides docs/lintian-overrides-companions)
set(tinctor_overrides "")
if(TINCTOR_HAVE_STATIC_C_LIBRARY)
  file(READ docs/lintian-overrides tinctor_overrides)
endif()
if(TINCTOR_COMPANIONS_STATIC)
  file(READ docs/lintian-overrides-companions companion_overrides)
  string(APPEND tinctor_overrides "${companion_overrides}")
endif()
if(tinctor_overrides)
  file(WRITE ${PROJECT_BINARY_DIR}/lintian-overrides "${tinctor_overrides}")
  install(FILES ${PROJECT_BINARY_DIR}/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME tinctor
          COMPONENT debian EXCLUDE_FROM_ALL)
endif()

