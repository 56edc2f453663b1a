# How tinctor-import and tinctor-preview link libpng and the C++ runtime. Build scripts start the
# importer once per texture, so its start-up is most of a small picture's cost: linked fully
# static, as TINCTOR is, it needs no dynamic loader and no shared libraries at start-up
# (bench/texture_build.sh measures the build of 600 PNG textures against a minimal static
# program). That takes libpng's and zlib's static archives beside their shared ones (Debian: in
# libpng-dev and zlib1g-dev) and a static C library; where one is missing, libpng is linked
# shared and only the C++ runtime static. MinGW links every program static; its zlib archive is
# the one found where ZLIB_USE_STATIC_LIBS is set (the windows preset).
add_library(tinctor_png INTERFACE)
set(TINCTOR_COMPANIONS_STATIC OFF)
if((TINCTOR_HAVE_STATIC_C_LIBRARY OR MINGW) AND NOT TINCTOR_SANITIZERS)
  string(REGEX REPLACE "\\${CMAKE_SHARED_LIBRARY_SUFFIX}$" "${CMAKE_STATIC_LIBRARY_SUFFIX}"
         png_archive "${PNG_LIBRARY}")
  string(REGEX REPLACE "\\${CMAKE_SHARED_LIBRARY_SUFFIX}$" "${CMAKE_STATIC_LIBRARY_SUFFIX}"
         zlib_archive "${ZLIB_LIBRARY}")
  if(png_archive MATCHES "\\${CMAKE_STATIC_LIBRARY_SUFFIX}$" AND EXISTS "${png_archive}"
     AND zlib_archive MATCHES "\\${CMAKE_STATIC_LIBRARY_SUFFIX}$" AND EXISTS "${zlib_archive}")
    set(TINCTOR_COMPANIONS_STATIC ON)
  endif()
endif()
if(TINCTOR_COMPANIONS_STATIC)
  target_include_directories(tinctor_png SYSTEM INTERFACE ${PNG_INCLUDE_DIRS})
  target_compile_definitions(tinctor_png INTERFACE ${PNG_DEFINITIONS})
  target_link_libraries(tinctor_png INTERFACE "${png_archive}" "${zlib_archive}" m)
else()
  target_link_libraries(tinctor_png INTERFACE PNG::PNG)
  if(TINCTOR_STATIC_RUNTIME AND NOT TINCTOR_SANITIZERS)
    message(STATUS "tinctor-import and tinctor-preview link libpng shared (no static libpng, zlib "
                    "or C library here) and start slower")
  endif()
endif()

function(tinctor_link_companion target)
  if(TINCTOR_COMPANIONS_STATIC)
    tinctor_link_runtime(${target})
  elseif(TINCTOR_STATIC_RUNTIME AND NOT TINCTOR_SANITIZERS AND
         CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT APPLE)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()
