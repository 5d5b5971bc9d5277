# The Windows build (the `windows` preset: mingw-w64 on Debian, cmake/mingw-w64-x86_64.cmake).
# Every program is one .exe that needs no DLL of ours or of the compiler's: SDL2, FreeType and
# libpng from Debian's source packages, built once into the build tree, and zlib from
# libz-mingw-w64-dev, all linked statically with the C and C++ runtimes.
#
# Imported targets: SDL2::SDL2, SDL2::SDL2main, freetype, PNG::PNG, ZLIB::ZLIB; for the class
# hub PkgConfig::SQLITE3, PkgConfig::SODIUM, PkgConfig::QRENCODE, PkgConfig::LIBZIP (as the Linux
# build names them) and Boost::headers.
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
include(${PROJECT_SOURCE_DIR}/cmake/hub_site.cmake)

# The class hub's libraries, under the names the Linux build's pkg-config lookups give them
# (hub/CMakeLists.txt looks them up only on Linux), GLOBAL like those.
function(windows_static_library target library)
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION ${WINDOWS_DEPS_DIR}/${library}
    INTERFACE_INCLUDE_DIRECTORIES ${WINDOWS_DEPS_DIR}/${ARGV2})
endfunction()
windows_static_library(PkgConfig::SQLITE3 sqlite3/prefix/lib/libsqlite3.a sqlite3/prefix/include)
windows_static_library(PkgConfig::SODIUM libsodium/prefix/lib/libsodium.a libsodium/prefix/include)
# SODIUM_STATIC: without it sodium.h declares its functions as imported from a DLL. advapi32:
# the system's random numbers (RtlGenRandom).
set_target_properties(PkgConfig::SODIUM PROPERTIES INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC
                      INTERFACE_LINK_LIBRARIES advapi32)
windows_static_library(PkgConfig::QRENCODE qrencode/prefix/lib/libqrencode.a qrencode/prefix/include)
windows_static_library(PkgConfig::LIBZIP libzip/prefix/lib/libzip.a libzip/prefix/include)
# ZIP_STATIC: without it zip.h declares its functions as imported from a DLL. advapi32: its
# random numbers and file security (libzip.pc's Libs.private).
set_target_properties(PkgConfig::LIBZIP PROPERTIES INTERFACE_COMPILE_DEFINITIONS ZIP_STATIC
                      INTERFACE_LINK_LIBRARIES "ZLIB::ZLIB;advapi32")
# Boost.Asio and Beast, header-only: Debian's headers through a folder that holds only them, and
# Windows' sockets (Windows 7's API and later).
add_library(Boost::headers INTERFACE IMPORTED GLOBAL)
set_target_properties(Boost::headers PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${WINDOWS_DEPS_DIR}/boost/include
  INTERFACE_COMPILE_DEFINITIONS _WIN32_WINNT=0x0601
  INTERFACE_LINK_LIBRARIES "ws2_32;mswsock")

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

# windows_hub_program(NAME): the class hub's resources: the manifest of the programs (UTF-8 as
# the code page, so that a data folder under C:\Users\Ștefan opens), an icon and the version
# information. It stays a console program: it prints the addresses to open and runs until closed.
# Called where the target is made (hub/), so that its icon is made there too.
function(windows_hub_program name)
  set(pngs "")
  foreach(size 48 128 256)
    list(APPEND pngs ${PROJECT_SOURCE_DIR}/packaging/icons/${size}x${size}/bezier_curve.png)
  endforeach()
  set(ICON ${WINDOWS_RESOURCE_DIR}/${name}.ico)  # the suite's icon, as the installer's
  add_custom_command(OUTPUT ${ICON}
    COMMAND python3 ${PROJECT_SOURCE_DIR}/cmake/make_ico.py ${ICON} ${pngs}
    DEPENDS ${PROJECT_SOURCE_DIR}/cmake/make_ico.py ${pngs}
    COMMENT "Icon of ${name}.exe" VERBATIM)
  set(NAME ${name})
  set(MANIFEST ${PROJECT_SOURCE_DIR}/packaging/windows/program.manifest)
  set(CAPTION "Class hub")
  set(TITLE "Class hub")
  set(SUMMARY "Serves the programs to a class's browsers and shows the teacher every student live")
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
  # The class hub, once its program is built: demos-hub.exe, a console program, with the site it
  # serves (the web preset's) in site\ beside it, and a Start-menu shortcut "Class hub" that runs
  # it in a Command Prompt which stays open, so that its addresses, its QR code or the line that
  # says why it stopped stay readable.
  set(HUB_LINES "")
  set(hub_icons "")
  set(hub_icons_removed "")
  if(TARGET demos-hub)
    install(TARGETS demos-hub RUNTIME DESTINATION . COMPONENT programs)
    demos_site_install(site)
    set(HUB_LINES "\n  demos-hub.exe\n      The class hub: students open the programs in their browsers from it, and the\n      teacher follows them live (the \"Class hub\" shortcut starts it in a console,\n      which shows the addresses to open). The first time it listens, Windows asks\n      whether to let it through the firewall: allow private networks (the school's),\n      not public ones. Its classes are kept in %LOCALAPPDATA%\\geometry-demos\\hub.\n")
    # The shortcut's name in the installer's language (packaging/windows/installer_texts.py);
    # the uninstaller removes it under every language's name.
    set(hub_icons "CreateShortCut '$SMPROGRAMS\\$STARTMENU_FOLDER\\$(DEMOS_HUB_SHORTCUT).lnk' '$SYSDIR\\cmd.exe' '/k \"\"$INSTDIR\\demos-hub.exe\" --site \"$INSTDIR\\site\"\"' '$INSTDIR\\demos-hub.exe'")
    set(hub_icons_removed "!insertmacro DEMOS_DELETE_HUB_SHORTCUTS")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in
                 ${CMAKE_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION . COMPONENT programs)

  # The user's guide, in English and translated by po4a through po/man/LL.po (po/man/po4a.cfg
  # lists it with the manual pages, which Windows has no use for).
  find_program(PO4A_TRANSLATE po4a-translate REQUIRED)
  file(STRINGS ${PROJECT_SOURCE_DIR}/po/man/po4a.cfg man_langs_line REGEX "^\\[po4a_langs\\]")
  string(REGEX REPLACE "^\\[po4a_langs\\] *" "" man_languages "${man_langs_line}")
  separate_arguments(man_languages UNIX_COMMAND "${man_languages}")
  set(guides "")
  foreach(lang ${man_languages})
    set(guide ${CMAKE_BINARY_DIR}/guide.${lang}.md)
    add_custom_command(OUTPUT ${guide}
      COMMAND ${PO4A_TRANSLATE} -f text -o markdown -M UTF-8 -L UTF-8 -k 0
              -m ${PROJECT_SOURCE_DIR}/docs/guide.md -p ${PROJECT_SOURCE_DIR}/po/man/${lang}.po -l ${guide}
      DEPENDS ${PROJECT_SOURCE_DIR}/docs/guide.md ${PROJECT_SOURCE_DIR}/po/man/${lang}.po
      COMMENT "Translating the user's guide (po4a, ${lang})"
      VERBATIM)
    list(APPEND guides ${guide})
  endforeach()
  add_custom_target(windows_guides ALL DEPENDS ${guides})
  install(FILES ${PROJECT_SOURCE_DIR}/docs/guide.md ${guides} DESTINATION . COMPONENT programs)

  # The installer in English and in each language of po/LINGUAS, the system's language chosen:
  # CMake's NSIS template with those languages and the installer's texts from po/LL.po.
  file(GLOB po_files ${PROJECT_SOURCE_DIR}/po/*.po)
  execute_process(
    COMMAND python3 ${PROJECT_SOURCE_DIR}/packaging/windows/installer_texts.py
            ${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.template.in ${CMAKE_BINARY_DIR}/nsis
            ${PROJECT_SOURCE_DIR}/po
    RESULT_VARIABLE nsis_texts)
  if(NOT nsis_texts EQUAL 0)
    message(FATAL_ERROR "packaging/windows/installer_texts.py failed")
  endif()
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${PROJECT_SOURCE_DIR}/packaging/windows/installer_texts.py ${PROJECT_SOURCE_DIR}/po/LINGUAS ${po_files})
  list(PREPEND CMAKE_MODULE_PATH ${CMAKE_BINARY_DIR}/nsis)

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
  # The values reach the NSIS script as written here (the shortcut's quotes and backslashes).
  set(CPACK_VERBATIM_VARIABLES ON)
  set(CPACK_NSIS_CREATE_ICONS_EXTRA "${hub_icons}")
  set(CPACK_NSIS_DELETE_ICONS_EXTRA "${hub_icons_removed}")
  if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
    set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
  endif()
  include(CPack)
endfunction()
