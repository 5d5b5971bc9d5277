# The files made from the build that are committed: the README pictures, the menu icons made
# from them, and the example recording. Each target writes into the source tree on purpose, for
# the change to be reviewed and committed, so none is part of ALL:
#   cmake --build --preset release --target pictures   docs/pictures/NAME.png from NAME.script
#   cmake --build --preset release --target icons      packaging/icons/SIZExSIZE/NAME.png (and
#                                                      the pictures first)
#   cmake --build --preset release --target example_recording
#                                                      docs/pictures/recording.gif and
#                                                      web/recordings/cubic_bezier_wave.rec
# The programs are taken from this build's folder of programs.

add_custom_target(pictures
  COMMAND ${PROJECT_SOURCE_DIR}/cmake/make_pictures.sh ${CMAKE_RUNTIME_OUTPUT_DIRECTORY} ${DEMO_NAMES}
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "Making the README pictures with the programs of ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
  VERBATIM)
add_dependencies(pictures ${DEMO_NAMES})

add_custom_target(icons
  COMMAND ${PROJECT_SOURCE_DIR}/cmake/make_icons.sh ${PROJECT_SOURCE_DIR}/packaging/icons ${DEMO_NAMES}
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "Making the menu icons from the README pictures"
  VERBATIM)
add_dependencies(icons pictures)

# A session in a real window under a private Xvfb (the end-to-end tools: Xvfb, xdotool).
add_custom_target(example_recording
  COMMAND ${PROJECT_SOURCE_DIR}/cmake/make_example_recording.sh ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
          ${CMAKE_BINARY_DIR}/programs.tsv
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "Recording cubic_bezier in a window for the README's animation"
  VERBATIM USES_TERMINAL)
add_dependencies(example_recording cubic_bezier)
