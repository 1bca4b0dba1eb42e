# The in-story menu of the sample chat story (story 1) on the embedded reference server, headless, from a
# fresh data folder: opened, its backdrop tapped without effect on the story behind it, closed, opened again
# and used to leave the chapter. Screenshots go to the build folder (e2e-shots/menu-*.png).
#
# This file is both the test's registration (included by tests/e2e/CMakeLists.txt) and, run with -P, the
# driver that empties the data folder and runs the script.
if(CMAKE_SCRIPT_MODE_FILE)
  file(REMOVE_RECURSE "${DATA_DIR}")
  file(MAKE_DIRECTORY "${DATA_DIR}")
  execute_process(COMMAND "${GAME}" --headless --story 1 --data-dir "${DATA_DIR}"
                          --automation "${SCRIPTS}/story_menu.txt"
                  WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "story_menu.txt: the game exited with ${rc}\n${err}\n${out}")
  endif()
  return()
endif()

orvanta_e2e_script(story_menu e2e-menu-data)
