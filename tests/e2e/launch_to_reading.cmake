# A new player's first two starts, headless, on the embedded reference server: from an empty data folder the
# splash screen, the home page with the featured story, Read, the chapter title, a few steps of the chat
# story, back to the home page, the tab bar's pages, the back key's exit question; then a second start on the
# same folder lands on the home page offering the chapter where the player left it, and reading resumes at
# that step. Screenshots go to the build folder (e2e-shots/launch-*.png).
#
# This file is both the test's registration (included by tests/e2e/CMakeLists.txt) and, run with -P, the
# driver that empties the data folder and runs the two scripts in order.
if(CMAKE_SCRIPT_MODE_FILE)
  file(REMOVE_RECURSE "${DATA_DIR}")
  file(MAKE_DIRECTORY "${DATA_DIR}")
  foreach(script launch_to_reading_1.txt launch_to_reading_2.txt)
    execute_process(COMMAND "${GAME}" --headless --data-dir "${DATA_DIR}" --automation "${SCRIPTS}/${script}"
                    WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${script}: the game exited with ${rc}\n${err}\n${out}")
    endif()
    set(all "${out}\n${err}")
    # One sign-in per start, and the first start's player is the second start's.
    string(REGEX MATCHALL "@@@ Signing in at" joins "${all}")
    list(LENGTH joins count)
    if(NOT count EQUAL 1)
      message(FATAL_ERROR "${script}: ${count} sign-ins instead of one\n${err}\n${out}")
    endif()
    if(NOT all MATCHES "@@@ Signed in: [^\n]*\"UserID\":1,")
      message(FATAL_ERROR "${script}: not signed in as the first player\n${err}\n${out}")
    endif()
  endforeach()
  return()
endif()

orvanta_e2e_script(launch_to_reading e2e-launch-data)
