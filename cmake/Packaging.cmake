# Packages made by cpack from a release build: a Debian package and a .tar.gz on Linux, a .zip
# on Windows. Their contents are what `cmake --install` puts in place.
set(TINCTOR_PACKAGE_CONTACT "TINCTOR developers <tinctor@example.org>" CACHE STRING
    "Maintainer named in the packages")
set(CPACK_PACKAGE_NAME tinctor)
set(CPACK_PACKAGE_VENDOR "The TINCTOR developers")
set(CPACK_PACKAGE_CONTACT "${TINCTOR_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert raw 24-bit RGB pixels to 16-bit 5-5-5-1 texels")
set(CPACK_PACKAGE_DESCRIPTION
    "TINCTOR turns a headerless file of 24-bit RGB pixels into a headerless file\n\
of 16-bit texels in the 5-5-5-1 layout of a classic console's 16-bit RGBA\n\
textures, for homebrew game builds. Also here: the packing library with its\n\
header, CMake package (tinctor_add_textures converts a folder of textures)\n\
and pkg-config file; tinctor-import, which turns a PNG picture into the\n\
converter's source, and tinctor-preview, which shows texels as a PNG.")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB TGZ)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The .deb names the packages its programs need. Linked static (the default where the static
# archives are found, cmake/CompanionLink.cmake), they need none; a program linked shared makes
# dpkg-shlibdeps name them, and cpack stops where it cannot (PackageChecks.cmake).
if(NOT TINCTOR_HAVE_STATIC_C_LIBRARY OR (TARGET tinctor-import AND NOT TINCTOR_COMPANIONS_STATIC))
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
endif()
set(CPACK_TINCTOR_BINARY_DIR "${PROJECT_BINARY_DIR}")
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/PackageChecks.cmake")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/tinctor")
include(CPack)
