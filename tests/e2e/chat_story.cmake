# The sample chat story (story 1) on the embedded reference server, headless: the first run plays chapter 1
# from a fresh data folder and quits part-way; the second run starts again on the same folder, resumes at
# the same step with the history rebuilt and plays the chapter to its end. Screenshots go to the build
# folder (e2e-shots/chat-*.png).
#
# This file is both the test's registration (included by tests/e2e/CMakeLists.txt) and, run with -P, the
# driver that empties the data folder and runs the two scripts in order.
if(CMAKE_SCRIPT_MODE_FILE)
  file(REMOVE_RECURSE "${DATA_DIR}")
  file(MAKE_DIRECTORY "${DATA_DIR}")
  foreach(script chat_story_1.txt chat_story_2.txt)
    execute_process(COMMAND "${GAME}" --headless --story 1 --data-dir "${DATA_DIR}"
                            --automation "${SCRIPTS}/${script}"
                    WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${script}: the game exited with ${rc}\n${err}\n${out}")
    endif()
  endforeach()
  return()
endif()

if(TARGET orvanta AND NOT TEST e2e.chat_story)
  add_test(NAME e2e.chat_story
           COMMAND ${CMAKE_COMMAND} "-DGAME=$<TARGET_FILE:orvanta>" "-DSCRIPTS=${CMAKE_CURRENT_LIST_DIR}"
                   "-DDATA_DIR=${CMAKE_BINARY_DIR}/e2e-chat-data" "-DWORK_DIR=${CMAKE_BINARY_DIR}"
                   -P ${CMAKE_CURRENT_LIST_FILE})
  # The headless SDL drivers leave allocations in modules unloaded before the leak report, which no
  # suppression can name; the story code's own leaks are caught by the unit tests.
  set_tests_properties(e2e.chat_story PROPERTIES LABELS e2e ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0"
                                                 TIMEOUT 600)
endif()
