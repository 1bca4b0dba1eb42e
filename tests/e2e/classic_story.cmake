# The sample classic story (story 2) on the embedded reference server, headless: the first run plays chapter
# 1 from a fresh data folder on the stage through the wardrobe (one piece bought, the outfit saved), the
# item picks, the paid answer, the SMS plan and back, and a direction pick, and quits part-way; the second
# run starts again on the same folder, resumes at the same step with the stage rebuilt and plays the call
# plan, the black plan and the chapter's end. Screenshots go to the build folder (e2e-shots/classic-*.png).
#
# This file is both the test's registration (included by tests/e2e/CMakeLists.txt) and, run with -P, the
# driver that empties the data folder and runs the two scripts in order.
if(CMAKE_SCRIPT_MODE_FILE)
  file(REMOVE_RECURSE "${DATA_DIR}")
  file(MAKE_DIRECTORY "${DATA_DIR}")
  foreach(script classic_story_1.txt classic_story_2.txt)
    execute_process(COMMAND "${GAME}" --headless --story 2 --data-dir "${DATA_DIR}"
                            --automation "${SCRIPTS}/${script}"
                    WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${script}: the game exited with ${rc}\n${err}\n${out}")
    endif()
    # What the screen cannot show: the server's answers (balances, the saved outfit), the completed save, and
    # that nothing went wrong on the way.
    set(all "${out}\n${err}")
    set(faults "")
    if(all MATCHES "\\] \\[error\\] ([^\n]*)")
      list(APPEND faults "an error was logged: ${CMAKE_MATCH_1}")
    endif()
    if(script STREQUAL "classic_story_1.txt")
      if(NOT all MATCHES "@@@ unlock wear = [^\n]*\"soft_currency\":35[,}]")
        list(APPEND faults "the rose blouse did not leave 35 coins")
      endif()
      string(FIND "${all}" "@@@ Outfit sent: {\"items_id\":[{\"id\":21,\"variant\":\"skirt\"},{\"id\":12,\"variant\":\"rose\"}],\"options\":{\"story_id\":2,\"target\":\"avatar\",\"outfit\":\"default\"}}" sent)
      if(sent EQUAL -1)
        list(APPEND faults "the outfit was not sent as one save of both categories")
      endif()
      if(NOT all MATCHES "@@@ save outfit = [^\n]*STORE_UPDATE_SUCCESS[^\n]*avatar_bottom_skirt\\.png[^\n]*avatar_top_rose\\.png")
        list(APPEND faults "the server did not answer the saved outfit")
      endif()
      if(NOT all MATCHES "\"hard_currency\":2[,}]")
        list(APPEND faults "the honey cake did not leave 2 diamonds")
      endif()
    else()
      if(all MATCHES "\"hard_currency\":[3-9]" OR NOT all MATCHES "\"soft_currency\":35[,}]")
        list(APPEND faults "the second start did not find the account's balances of 35 coins and 2 diamonds")
      endif()
      if(NOT all MATCHES "\"completed\":true")
        list(APPEND faults "the chapter was not saved as completed")
      endif()
    endif()
    if(faults)
      string(REPLACE ";" "; " faults "${faults}")
      message(FATAL_ERROR "${script}: ${faults}\n${err}\n${out}")
    endif()
  endforeach()
  return()
endif()

orvanta_e2e_script(classic_story e2e-classic-data)
