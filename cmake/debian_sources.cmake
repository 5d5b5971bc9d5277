# build_debian_sources(TARGET DIR): the third-party libraries of the TARGET build (web, windows)
# from Debian's source packages, built with this build's toolchain into DIR while configuring,
# by cmake/debian_sources/TARGET.sh (what it leaves where: its header). Built once; again only
# when something they are built from changes, and a change to the recipe configures again.
function(build_debian_sources target dir)
  set(recipe ${PROJECT_SOURCE_DIR}/cmake/debian_sources/${target}.sh)
  message(STATUS "Libraries from Debian's sources for ${target} (the first time some minutes; logs in ${dir})")
  execute_process(COMMAND ${recipe} ${dir} ${CMAKE_TOOLCHAIN_FILE} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "The libraries of the ${target} build failed (the line above says why)")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${recipe} ${PROJECT_SOURCE_DIR}/cmake/debian_sources/lib.sh ${CMAKE_TOOLCHAIN_FILE})
endfunction()
