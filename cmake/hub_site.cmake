# The site the class hub serves, for the packages that hold demos-hub (the Debian package, the
# Windows zip and installer): the web preset's build/web/site, made by Debian's emscripten, the
# same folder `./demo web` serves. A package of the hub without it would serve students nothing
# but "404", so packaging stops with one line when the site is not built.
set(DEMOS_SITE_DIR ${PROJECT_SOURCE_DIR}/build/web/site CACHE PATH
    "the site the class hub serves, as the web preset builds it, for the packages")

# demos_site_install(DESTINATION [COMPONENT]): the site into DESTINATION of the package, in the
# component programs, or in COMPONENT left out of a plain `cmake --install`.
function(demos_site_install destination)
  set(component COMPONENT programs)
  if(ARGV1)
    set(component COMPONENT ${ARGV1} EXCLUDE_FROM_ALL)
  endif()
  install(CODE "
    if(NOT EXISTS \"${DEMOS_SITE_DIR}/index.html\")
      message(FATAL_ERROR \"The class hub's site is not built: ${DEMOS_SITE_DIR} has no index.html (cmake --preset web && cmake --build --preset web, or set DEMOS_SITE_DIR)\")
    endif()" ${component})
  install(DIRECTORY ${DEMOS_SITE_DIR}/ DESTINATION ${destination} ${component})
endfunction()
