# The browser build (the `web` preset, Debian's emscripten): each program becomes NAME.js and
# NAME.wasm in build/web/site, beside its page, the shared fonts and the index; the same site
# made to open from a folder goes to build/web/offline, and beside it its zip (CPack's, so
# `--target package` makes it too).

set(SITE_DIR ${CMAKE_BINARY_DIR}/site)
set(OFFLINE_DIR ${CMAKE_BINARY_DIR}/offline)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${SITE_DIR})

# Debian's emcc runs its JavaScript optimiser with node, which finds the acorn module only through
# NODE_PATH when the machine's node is not Debian's own. The preset sets it for `cmake --build
# --preset web`; the launcher covers every other way of running the build.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)

# FreeType, zlib and libpng from Debian's own source packages, built once and kept in the build
# tree: FreeType from the source of the desktop's libfreetype6 (so the same glyphs); zlib and
# libpng for the page's "Save picture" (the desktop's PNG writer, common/outputs/png.cpp, built
# for the browser): the same bytes as GFX_PNG_DIR's.
include(${PROJECT_SOURCE_DIR}/cmake/debian_sources.cmake)
include(${PROJECT_SOURCE_DIR}/cmake/recordings_digest.cmake)
set(WEB_DEPS_DIR ${CMAKE_BINARY_DIR}/web-deps)
build_debian_sources(web ${WEB_DEPS_DIR})
# Its unpacked source holds the licence text and credit line the site's licences page shows.
set(FREETYPE_SOURCE ${WEB_DEPS_DIR}/freetype/source)
set(PNG_LICENCES ${WEB_DEPS_DIR}/png-licences)
# The toolchain looks for packages under emscripten's own root; this one is in the build tree.
find_package(freetype CONFIG REQUIRED PATHS ${WEB_DEPS_DIR}/freetype/prefix NO_DEFAULT_PATH
             NO_CMAKE_FIND_ROOT_PATH)
add_library(png_wasm INTERFACE)
target_include_directories(png_wasm INTERFACE ${WEB_DEPS_DIR}/libpng/prefix/include
                                              ${WEB_DEPS_DIR}/zlib/prefix/include)
target_link_libraries(png_wasm INTERFACE ${WEB_DEPS_DIR}/libpng/prefix/lib/libpng16.a
                                         ${WEB_DEPS_DIR}/zlib/prefix/lib/libz.a)

# The faces the site packs, at the paths Debian's fonts-liberation gives them, so the glyphs come
# from the very files the desktop uses: face NAME is the family "Liberation NAME" in the file
# LiberationNAME-Regular.ttf. The packer (web_site below) and the layer's lookup
# (common/text/fonts_web.cpp, through the generated text/packed_faces.hpp) both take them from
# here.
set(LIBERATION_DIR /usr/share/fonts/truetype/liberation)
set(WEB_FACES Mono Sans Serif)
set(WEB_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
set(packed_faces "")
foreach(face ${WEB_FACES})
  string(APPEND packed_faces
    "    {\"Liberation ${face}\", \"${LIBERATION_DIR}/Liberation${face}-Regular.ttf\"},\n")
endforeach()
list(LENGTH WEB_FACES packed_count)
file(CONFIGURE OUTPUT ${WEB_GENERATED_DIR}/text/packed_faces.hpp @ONLY CONTENT
"// Written by cmake/web.cmake from its list of the faces the site packs.
#pragma once

#include <array>
#include <string_view>
#include <utility>

namespace gfx {

// Family and file of each face packed in the site.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, @packed_count@>
    kPackedFaces{{
@packed_faces@}};

}  // namespace gfx
")

# Bulk memory: clearing and copying a page become single instructions (memory.fill, memory.copy)
# instead of loops; every browser of the last years has them. What this and the settings below
# gained is measured in docs/performance.md.
add_compile_options(-mbulk-memory)

# Link-time optimisation of our own code: the layer and each program's math are libraries of
# their own, and WebAssembly pays more than the desktop for a call that does a few operations.
# Compiled to LLVM bitcode, the objects are optimised together when wasm-ld links them. Only the
# compile takes -flto: with it on the link line emcc would want LTO builds of its own system
# libraries, which Debian's emscripten does not ship.
add_compile_options(-flto)
# With the whole program in view the optimiser sees more arguments as constants (gfx::max_x() is
# 799), and LLVM folds a transcendental function of a constant at compile time, to a result that
# may differ in its last bit from the C library's at run time. These are always called, so their
# values are the desktop's.
foreach(fn sin cos tan asin acos atan atan2 sinh cosh tanh exp exp2 expm1 log log2 log10 log1p
        pow hypot cbrt)
  add_compile_options(-fno-builtin-${fn})
endforeach()

# ASYNCIFY: where the desktop build waits, the program yields to the browser, without threads
# (which a static web host could not serve: they need cross-origin isolation headers).
set(WEB_LINK_OPTIONS
  -mbulk-memory
  -sASYNCIFY -sEXIT_RUNTIME=1 -sENVIRONMENT=web -sFORCE_FILESYSTEM=1 -sALLOW_MEMORY_GROWTH=1
  "-sEXPORTED_RUNTIME_METHODS=['FS','ENV','ccall']"
  "-sEXPORTED_FUNCTIONS=['_main','_gfx_check_recording']"
  "SHELL:--pre-js ${PROJECT_SOURCE_DIR}/web/pre.js")

# ASYNCIFY instruments every function that may reach a wait, which includes every function that
# makes an indirect call, and an instrumented function is slower: it checks after each call
# whether the stack is being unwound. Left as they are (-sASYNCIFY_REMOVE, which also tells
# ASYNCIFY that a call to them never yields):
# - FreeType's functions (its allocator and stream callbacks) never wait;
# - the trace's writer: a trace is a file, written at once (and a page never asks for one). The
#   drawing operations call it only when a trace is written, but its stdio's indirect calls would
#   keep `line_to`, `move_to` and `set_colour` instrumented even in a frame loop;
# - the drawing operations of a frame loop: it draws on the hidden page and gives way to the page
#   only where it flips or reads its input, so its drawing never yields (the canvas backend only
#   lets a pass's drawing yield, common/backends/web/drawing_yield.cpp). A pass (circle_fit,
#   lagrange_interpolation, regression) keeps them: its figure is shown as it grows.
#   Named by two patterns: the layer's circle functions, and the helpers of common/gfx.cpp's
#   namespace `drawing`, where every drawing operation ends. Where the optimiser has inlined
#   every one of those helpers (circle_three_points), ASYNCIFY warns that the second pattern
#   names nothing: there is nothing left to leave out.
set(TRACE_NEVER_WAITS 'gfx::write_trace_op*')
set(FREETYPE_NEVER_WAITS
  'FT_*' 'ft_*' 'tt_*' 'TT_*' 'af_*' 'sfnt_*' 'gray_*' 'ps_*' 'Vertical_Sweep*' 'Horizontal_Sweep*')
set(DRAWING_NEVER_WAITS
  'gfx::*circle*' "'gfx::(anonymous namespace)::drawing::*'")
# The trace's and the drawing's patterns name our own functions by their C++ names: each must name
# a function of the layer's archive, or the build stops before any program links (a renamed
# namespace would otherwise only make ASYNCIFY instrument those functions again, without a word).
find_program(WEB_NM emnm REQUIRED)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/never_waits.stamp
  COMMAND python3 ${PROJECT_SOURCE_DIR}/cmake/never_waits_check.py ${WEB_NM} $<TARGET_FILE:common>
          ${TRACE_NEVER_WAITS} ${DRAWING_NEVER_WAITS}
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/never_waits.stamp
  DEPENDS common ${PROJECT_SOURCE_DIR}/cmake/never_waits_check.py
  COMMENT "Checking the names left out of ASYNCIFY"
  VERBATIM)
add_custom_target(never_waits_check DEPENDS ${CMAKE_BINARY_DIR}/never_waits.stamp)

function(web_program name)
  target_link_options(${name} PRIVATE ${WEB_LINK_OPTIONS})
  get_target_property(text ${name} DEMO_TEXT)
  get_target_property(loop ${name} DEMO_LOOP)
  set(never_waits ${TRACE_NEVER_WAITS})
  if(text)
    list(APPEND never_waits ${FREETYPE_NEVER_WAITS})
  endif()
  if(loop STREQUAL "pass")
    set(drawing_may_yield 1)
  else()
    set(drawing_may_yield 0)
    list(APPEND never_waits ${DRAWING_NEVER_WAITS})
  endif()
  add_dependencies(${name} never_waits_check)
  target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/common/backends/web/drawing_yield.cpp)
  target_compile_definitions(${name} PRIVATE GFX_DRAWING_MAY_YIELD=${drawing_may_yield})
  if(never_waits)
    list(JOIN never_waits "," joined)
    target_link_options(${name} PRIVATE "-sASYNCIFY_REMOVE=[${joined}]")
  endif()
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/web/pre.js)
endfunction()

# The site: the fonts packed once for all pages (at the paths they have on Debian), the pages
# from the README and the pictures, the page script and the style.
function(web_site names)
  set(font_args "")
  set(font_files "")
  foreach(face ${WEB_FACES})
    set(file ${LIBERATION_DIR}/Liberation${face}-Regular.ttf)
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "${file} is missing: apt-get install fonts-liberation")
    endif()
    list(APPEND font_args --preload ${file}@${file})
    list(APPEND font_files ${file})
  endforeach()
  add_custom_command(
    OUTPUT ${SITE_DIR}/fonts.data ${SITE_DIR}/fonts.js
    COMMAND python3 /usr/share/emscripten/tools/file_packager.py fonts.data ${font_args}
            --js-output=fonts.js
    WORKING_DIRECTORY ${SITE_DIR}
    DEPENDS ${font_files}
    COMMENT "Packing the fonts of the site"
    VERBATIM)

  # The licences page names the fonts' version, the one packed here.
  execute_process(COMMAND dpkg-query -W [=[-f=${Version}]=] fonts-liberation
                  OUTPUT_VARIABLE fonts_version RESULT_VARIABLE fonts_found)
  if(NOT fonts_found EQUAL 0 OR fonts_version STREQUAL "")
    message(FATAL_ERROR "fonts-liberation is not installed: apt-get install fonts-liberation")
  endif()

  file(GLOB pictures ${PROJECT_SOURCE_DIR}/docs/pictures/*.png ${PROJECT_SOURCE_DIR}/packaging/icons/48x48/*.png)
  set(recordings ${CMAKE_BINARY_DIR}/recordings.digest)
  recordings_digest(${PROJECT_SOURCE_DIR}/web/recordings ${recordings})
  file(GLOB templates CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web/templates/*.html)
  set(pages ${SITE_DIR}/index.html ${SITE_DIR}/licences.html ${SITE_DIR}/class.html
      ${SITE_DIR}/join.html)
  foreach(name ${names})
    list(APPEND pages ${SITE_DIR}/${name}.html)
  endforeach()
  # The page's scripts, listed once in web/page_scripts.txt (make_site.py reads it too), the
  # style, and the teacher's page's script.
  set(page_scripts_list ${PROJECT_SOURCE_DIR}/web/page_scripts.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${page_scripts_list})
  file(STRINGS ${page_scripts_list} page_scripts REGEX "^[^# \t]")
  set(statics ${page_scripts} style.css class.js i18n.js)
  set(static_sources "")
  set(static_outputs "")
  foreach(static ${statics})
    list(APPEND static_sources ${PROJECT_SOURCE_DIR}/web/${static})
    list(APPEND static_outputs ${SITE_DIR}/${static})
  endforeach()
  # The pages' words in each language: catalogs.js, from po/*.po and the README's words from
  # po/man/*.po (web/i18n.js reads it), with the languages of the programs' texts
  # (po/programs/LINGUAS and their catalogs' names).
  file(GLOB catalogs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/po/*.po
       ${PROJECT_SOURCE_DIR}/po/man/*.po ${PROJECT_SOURCE_DIR}/po/programs/*.po)
  list(APPEND catalogs ${PROJECT_SOURCE_DIR}/po/programs/LINGUAS)
  add_custom_command(
    OUTPUT ${pages} ${static_outputs} ${SITE_DIR}/catalogs.js
    COMMAND python3 ${PROJECT_SOURCE_DIR}/cmake/make_site.py --freetype-source ${FREETYPE_SOURCE}
            --png-licences ${PNG_LICENCES}
            --fonts-copyright /usr/share/doc/fonts-liberation/copyright
            --fonts-version ${fonts_version}
            -- ${PROJECT_SOURCE_DIR} ${SITE_DIR} ${CMAKE_BINARY_DIR}/programs.tsv
            ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:recording_check>
    DEPENDS ${PROJECT_SOURCE_DIR}/cmake/make_site.py ${PROJECT_SOURCE_DIR}/cmake/readme.py
            ${PROJECT_SOURCE_DIR}/cmake/site_templates.py ${PROJECT_SOURCE_DIR}/cmake/site_licences.py
            ${PROJECT_SOURCE_DIR}/cmake/touch_keys.py ${PROJECT_SOURCE_DIR}/cmake/program_texts.py
            ${templates} ${page_scripts_list}
            ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE recording_check
            /usr/share/doc/fonts-liberation/copyright ${FREETYPE_SOURCE}/docs/FTL.TXT
            ${PNG_LICENCES}/versions
            ${PROJECT_SOURCE_DIR}/cmake/programs.py ${CMAKE_BINARY_DIR}/programs.tsv
            ${static_sources} ${pictures} ${recordings} ${catalogs}
    COMMENT "Writing the pages of the site"
    VERBATIM)
  add_custom_target(site ALL DEPENDS ${SITE_DIR}/fonts.data ${pages} ${names})
  add_dependencies(site recordings_digest)

  # Once the whole site is there: its service worker and manifest, and the offline folder (the
  # site as it opens from a folder, everything a page needs inside scripts).
  set(icon ${PROJECT_SOURCE_DIR}/packaging/icons/256x256/bezier_curve.png)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/offline.stamp
    COMMAND python3 ${PROJECT_SOURCE_DIR}/cmake/make_offline.py ${SITE_DIR} ${OFFLINE_DIR} ${icon}
    COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/offline.stamp
    DEPENDS ${PROJECT_SOURCE_DIR}/cmake/make_offline.py ${icon} ${SITE_DIR}/fonts.data ${pages}
            ${static_outputs} ${SITE_DIR}/catalogs.js ${names} picture
    COMMENT "Writing the service worker and the offline folder"
    VERBATIM)
  add_custom_target(offline ALL DEPENDS ${CMAKE_BINARY_DIR}/offline.stamp)
  add_dependencies(offline site)

  # The offline folder as a zip, geometry-demos-web-VERSION.zip, one folder inside, opened by its
  # index.html: CPack's, so `cmake --build --preset web --target package` makes it, and made by the
  # default build too once the folder is written, so that the zip never lags behind the folder.
  install(DIRECTORY ${OFFLINE_DIR}/ DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME geometry-demos-web)
  set(CPACK_PACKAGE_FILE_NAME geometry-demos-web-${PROJECT_VERSION})
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  # Named before include(CPack), which leaves CPACK_PACKAGE_FILE_NAME at the source package's name.
  set(OFFLINE_ZIP ${CMAKE_BINARY_DIR}/${CPACK_PACKAGE_FILE_NAME}.zip)
  include(CPack)
  add_custom_command(
    OUTPUT ${OFFLINE_ZIP}
    COMMAND ${CMAKE_CPACK_COMMAND} --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake
    DEPENDS ${CMAKE_BINARY_DIR}/offline.stamp
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    COMMENT "Zipping the offline folder"
    VERBATIM)
  add_custom_target(offline_zip ALL DEPENDS ${OFFLINE_ZIP})
  add_dependencies(offline_zip offline)
endfunction()

# The README's picture of a page with its controls (docs/pictures/page.png), from the site in
# headless Chromium; not in ALL.
add_custom_target(page_picture
  COMMAND /usr/bin/python3 -B ${PROJECT_SOURCE_DIR}/cmake/make_page_picture.py ${SITE_DIR}
          ${PROJECT_SOURCE_DIR}/docs/pictures/page.png
  DEPENDS site offline
  COMMENT "Taking the picture of a page"
  VERBATIM)
