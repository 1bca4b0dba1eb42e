# The sample chat story (story 1) on the embedded reference server, headless: the first run plays chapter 1
# from a fresh data folder (a free answer, the typed name, the locked picture bought, the paid answer) and
# quits part-way; the second run starts again on the same folder (the server keeps its players there),
# resumes at the same step with the history rebuilt and plays the call plan to the chapter's end.
# Screenshots go to the build folder (e2e-shots/chat-*.png).
#
# This file is both the test's registration (included by tests/e2e/CMakeLists.txt) and, run with -P, the
# driver that empties the data folder and runs the two scripts in order.
if(CMAKE_SCRIPT_MODE_FILE)
  file(REMOVE_RECURSE "${DATA_DIR}")
  file(MAKE_DIRECTORY "${DATA_DIR}")
  set(badge "Content/Image/Picture/Badge")
  foreach(script chat_story_1.txt chat_story_2.txt)
    execute_process(COMMAND "${GAME}" --headless --story 1 --data-dir "${DATA_DIR}"
                            --automation "${SCRIPTS}/${script}"
                    WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${script}: the game exited with ${rc}\n${err}\n${out}")
    endif()
    # What the screen cannot show: the balances the server answered, the badge gone from the element
    # listings (the scripts list the picture only once it is bought), the chapter saved as completed.
    set(all "${out}\n${err}")
    set(faults "")
    string(FIND "${all}" "${badge}" at)
    if(NOT at EQUAL -1)
      list(APPEND faults "the bought picture still has its badge")
    endif()
    if(script STREQUAL "chat_story_1.txt")
      if(NOT all MATCHES "unlock collection = [^\n]*\"hard_currency\":2[,}]")
        list(APPEND faults "the picture unlock did not leave 2 diamonds")
      endif()
      if(NOT all MATCHES "\"hard_currency\":0[,}]")
        list(APPEND faults "the paid answer did not leave 0 diamonds")
      endif()
    else()
      if(NOT all MATCHES "Content/Image/Picture  @")
        list(APPEND faults "the rebuilt history has no picture message")
      endif()
      if(all MATCHES "\"hard_currency\":[1-9]")
        list(APPEND faults "the second start did not find the account's balance of 0")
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

orvanta_e2e_script(chat_story e2e-chat-data)
