# recordings_digest(FOLDER OUTPUT): the target recordings_digest, run by every build, which writes
# OUTPUT (recordings_digest.py) only when the names or the contents of FOLDER's recordings
# changed, so that what depends on OUTPUT is made again then and only then. No recording's name
# passes through CMake: a quote or a semicolon in one breaks a list, or a file CMake writes (the
# check of a CONFIGURE_DEPENDS glob), and the build with it, even after the file is gone.
function(recordings_digest folder output)
  add_custom_target(recordings_digest
    BYPRODUCTS ${output}
    COMMAND python3 ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/recordings_digest.py ${folder} ${output}
    VERBATIM)
endfunction()
