# The Windows build (the `windows` preset: mingw-w64 on Debian, cmake/mingw-w64-x86_64.cmake).
# Every program is one .exe that needs no DLL of ours or of the compiler's: SDL2, FreeType and
# libpng from Debian's source packages, built once into the build tree, and zlib from
# libz-mingw-w64-dev, all linked statically with the C and C++ runtimes.
#
# Imported targets: SDL2::SDL2, SDL2::SDL2main, freetype, PNG::PNG, ZLIB::ZLIB.
# Licences of everything an .exe holds: ${WINDOWS_LICENSES_DIR}/NAME/.

set(WINDOWS_DEPS_DIR ${CMAKE_BINARY_DIR}/windows-deps)
set(WINDOWS_LICENSES_DIR ${WINDOWS_DEPS_DIR}/licenses)
message(STATUS "Third-party libraries for Windows (the first time about 3 minutes; logs in ${WINDOWS_DEPS_DIR})")
execute_process(
  COMMAND ${PROJECT_SOURCE_DIR}/cmake/build_windows_deps.sh ${WINDOWS_DEPS_DIR} ${CMAKE_TOOLCHAIN_FILE}
  RESULT_VARIABLE deps_result)
if(NOT deps_result EQUAL 0)
  message(FATAL_ERROR "The Windows libraries failed to build; see ${WINDOWS_DEPS_DIR}/*/*.log")
endif()
# A change to the recipe configures again (and so rebuilds what it changed).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/cmake/build_windows_deps.sh ${CMAKE_TOOLCHAIN_FILE})

# The packages are in the build tree, outside the toolchain's root.
find_package(SDL2 CONFIG REQUIRED PATHS ${WINDOWS_DEPS_DIR}/sdl2/prefix NO_DEFAULT_PATH
             NO_CMAKE_FIND_ROOT_PATH)
find_package(freetype CONFIG REQUIRED PATHS ${WINDOWS_DEPS_DIR}/freetype/prefix NO_DEFAULT_PATH
             NO_CMAKE_FIND_ROOT_PATH)
# SDL2's package makes SDL2::SDL2 stand for its static library when it has no other.
if(NOT TARGET SDL2::SDL2 OR NOT TARGET SDL2::SDL2main)
  message(FATAL_ERROR "SDL2's package in ${WINDOWS_DEPS_DIR}/sdl2/prefix lacks SDL2::SDL2 or SDL2::SDL2main")
endif()

# zlib: the static archive by name, since the import library of zlib1.dll lies beside it.
add_library(ZLIB::ZLIB STATIC IMPORTED)
set_target_properties(ZLIB::ZLIB PROPERTIES
  IMPORTED_LOCATION /usr/x86_64-w64-mingw32/lib/libz.a
  INTERFACE_INCLUDE_DIRECTORIES /usr/x86_64-w64-mingw32/include)
set(png_prefix ${WINDOWS_DEPS_DIR}/libpng/prefix)
add_library(PNG::PNG STATIC IMPORTED)
set_target_properties(PNG::PNG PROPERTIES
  IMPORTED_LOCATION ${png_prefix}/lib/libpng16.a
  INTERFACE_INCLUDE_DIRECTORIES ${png_prefix}/include
  INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)

find_package(Threads REQUIRED)

# No DLL beside the programs: libgcc, libstdc++ and winpthreads go into each .exe.
add_link_options(-static)
