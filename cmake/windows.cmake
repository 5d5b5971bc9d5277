# The Windows build (the `windows` preset: mingw-w64 on Debian, cmake/mingw-w64-x86_64.cmake).
# Every program is one .exe that needs no DLL of ours or of the compiler's: SDL2, FreeType and
# libpng from Debian's source packages, built once into the build tree, and zlib from
# libz-mingw-w64-dev, all linked statically with the C and C++ runtimes.
#
# Imported targets: SDL2::SDL2, SDL2::SDL2main, freetype, PNG::PNG, ZLIB::ZLIB.
# Licences of everything an .exe holds: ${WINDOWS_LICENSES_DIR}/NAME/.

set(WINDOWS_DEPS_DIR ${CMAKE_BINARY_DIR}/windows-deps)
set(WINDOWS_LICENSES_DIR ${WINDOWS_DEPS_DIR}/licenses)
include(${PROJECT_SOURCE_DIR}/cmake/debian_sources.cmake)
build_debian_sources(windows ${WINDOWS_DEPS_DIR})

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

# Installed as the zip and the installer lay it out: the programs at the top, fonts/ and
# licenses/ beside them, README.txt.
set(CMAKE_INSTALL_BINDIR .)

# The Liberation faces the text asks for (text/fonts_folder.cpp): Debian's own files, the ones
# fontconfig gives the Linux build, so the glyphs are the same. Copied beside the built programs
# too, so that build/windows/bin runs as installed.
set(WINDOWS_FONT_DIR /usr/share/fonts/truetype/liberation)
set(WINDOWS_FONTS LiberationMono-Regular.ttf LiberationSans-Regular.ttf LiberationSerif-Regular.ttf)
foreach(font ${WINDOWS_FONTS})
  if(NOT EXISTS ${WINDOWS_FONT_DIR}/${font})
    message(FATAL_ERROR "${WINDOWS_FONT_DIR}/${font} is missing: apt-get install fonts-liberation")
  endif()
  configure_file(${WINDOWS_FONT_DIR}/${font} ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/fonts/${font} COPYONLY)
endforeach()

enable_language(RC)
set(WINDOWS_RESOURCE_DIR ${CMAKE_BINARY_DIR}/resources)

# windows_program(NAME): what makes NAME.exe a Windows program, from its row of the table: the
# window subsystem unless it talks on the console (CONSOLE), so that no console window opens
# behind it; its icon, made from the Debian package's icons; the manifest; the version
# information with its caption as the description.
function(windows_program name)
  get_target_property(console ${name} DEMO_CONSOLE)
  if(NOT console)
    set_target_properties(${name} PROPERTIES WIN32_EXECUTABLE ON)
  endif()
  set(pngs "")
  foreach(size 48 128 256)
    list(APPEND pngs ${PROJECT_SOURCE_DIR}/packaging/icons/${size}x${size}/${name}.png)
  endforeach()
  set(ICON ${WINDOWS_RESOURCE_DIR}/${name}.ico)
  add_custom_command(OUTPUT ${ICON}
    COMMAND python3 ${PROJECT_SOURCE_DIR}/cmake/make_ico.py ${ICON} ${pngs}
    DEPENDS ${PROJECT_SOURCE_DIR}/cmake/make_ico.py ${pngs}
    COMMENT "Icon of ${name}.exe" VERBATIM)
  set(NAME ${name})
  set(MANIFEST ${PROJECT_SOURCE_DIR}/packaging/windows/program.manifest)
  get_target_property(CAPTION ${name} DEMO_CAPTION)
  get_target_property(TITLE ${name} DEMO_TITLE)
  get_target_property(SUMMARY ${name} DEMO_SUMMARY)
  foreach(field CAPTION TITLE SUMMARY)
    string(REPLACE "\"" "\"\"" ${field} "${${field}}")  # a quote inside an .rc string is doubled
  endforeach()
  set(VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(rc ${WINDOWS_RESOURCE_DIR}/${name}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${rc} @ONLY)
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${ICON} ${MANIFEST})
  target_sources(${name} PRIVATE ${rc})
endfunction()

# windows_packages(NAMES): what the zip and the installer hold besides the programs, and CPack.
#   cmake --build --preset windows --target package
#     build/windows/geometry-demos-VERSION-win64.zip   unzip anywhere, double-click a program
#     build/windows/geometry-demos-VERSION-win64.exe   the installer: a Start-menu folder with the
#                                                      programs by their captions, an uninstaller
function(windows_packages names)
  foreach(font ${WINDOWS_FONTS})
    install(FILES ${WINDOWS_FONT_DIR}/${font} DESTINATION fonts COMPONENT programs)
  endforeach()
  # The licence of everything shipped: ours, and each library's, the runtimes' and the fonts'
  # (Debian's copyright files, the upstream licences, the common licences they refer to).
  install(DIRECTORY ${WINDOWS_LICENSES_DIR}/ DESTINATION licenses COMPONENT programs)
  if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION licenses/geometry-demos
            COMPONENT programs)
  else()
    message(WARNING "No LICENSE at the top of the tree: the Windows packages go without the "
                    "project's own licence")
  endif()

  # README.txt: what the package is and which program shows what, from the table; Windows'
  # line ends, for Notepad.
  set(PROGRAM_LINES "")
  set(executables "")
  foreach(name ${names})
    get_target_property(caption ${name} DEMO_CAPTION)
    get_target_property(summary ${name} DEMO_SUMMARY)
    string(APPEND PROGRAM_LINES "  ${name}.exe\n      ${summary}.\n")
    # The Start menu names a program by its caption; two programs share "CURBA BEZIER", so a
    # caption that is not the program's alone takes the program's name too.
    set(shared 0)
    foreach(other ${names})
      get_target_property(other_caption ${other} DEMO_CAPTION)
      if(NOT other STREQUAL name AND other_caption STREQUAL caption)
        set(shared 1)
      endif()
    endforeach()
    if(shared)
      set(caption "${caption} (${name})")
    endif()
    list(APPEND executables ${name} "${caption}")
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in
                 ${CMAKE_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION . COMPONENT programs)

  set(CPACK_GENERATOR ZIP NSIS)
  set(CPACK_PACKAGE_NAME geometry-demos)
  set(CPACK_PACKAGE_VENDOR geometry-demos)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_FILE_NAME geometry-demos-${PROJECT_VERSION}-win64)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Interactive demos of Bezier curves, B-splines, circles and fitting")
  set(CPACK_PACKAGE_INSTALL_DIRECTORY "Geometry demos")
  set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY geometry-demos)
  set(CPACK_MONOLITHIC_INSTALL ON)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_PACKAGE_EXECUTABLES ${executables})
  set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
  # A 64-bit installer, like the programs (NSIS's amd64 stubs), into the 64-bit Program Files.
  set(CPACK_NSIS_DEFINES "Target amd64-unicode")
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
  set(CPACK_NSIS_DISPLAY_NAME "Geometry demos")
  set(CPACK_NSIS_PACKAGE_NAME "Geometry demos")
  set(CPACK_NSIS_INSTALLED_ICON_NAME bezier_curve.exe)
  set(CPACK_NSIS_MUI_ICON ${WINDOWS_RESOURCE_DIR}/bezier_curve.ico)
  set(CPACK_NSIS_MUI_UNIICON ${WINDOWS_RESOURCE_DIR}/bezier_curve.ico)
  set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
  set(CPACK_NSIS_MODIFY_PATH OFF)
  if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
    set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
  endif()
  include(CPack)
endfunction()
