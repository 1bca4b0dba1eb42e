# The desktop's test adverts through the ads test page (--ad-test-suite), headless on the embedded reference
# server: the banner, an interstitial, a rewarded video watched to the end and one closed early, and the
# cross-promotion opening its address. Screenshots go to the build folder (e2e-shots/ads-*.png).
#
# This file is both the test's registration (included by tests/e2e/CMakeLists.txt) and, run with -P, the
# driver that empties the data folder, runs the script and checks what the game wrote.
if(CMAKE_SCRIPT_MODE_FILE)
  file(REMOVE_RECURSE "${DATA_DIR}")
  file(MAKE_DIRECTORY "${DATA_DIR}")
  execute_process(COMMAND "${GAME}" --headless --ad-test-suite --data-dir "${DATA_DIR}"
                          --automation "${SCRIPTS}/ads_test_suite.txt"
                  WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the game exited with ${rc}\n${err}\n${out}")
  endif()
  set(all "${out}\n${err}")
  set(faults "")
  # A listener hears one of the two rewarded events: the first video watched to the end, the second closed.
  string(REGEX MATCHALL "Ads test suite: Rewarded video: [a-z ]+" rewarded "${all}")
  if(NOT rewarded STREQUAL "Ads test suite: Rewarded video: watched completely;Ads test suite: Rewarded video: closed")
    list(APPEND faults "the rewarded events were: ${rewarded}")
  endif()
  if(NOT all MATCHES "Not opened \\(no browser here\\): market://details\\?")
    list(APPEND faults "the cross-promotion's action opened no address")
  endif()
  # The analytics record: one JSON object per line, no bearer token.
  set(events "${DATA_DIR}/analytics/events.jsonl")
  if(NOT EXISTS "${events}")
    list(APPEND faults "no analytics file at ${events}")
  else()
    file(READ "${events}" text)
    if(text MATCHES "Bearer")
      list(APPEND faults "the analytics file holds a bearer token")
    endif()
    file(STRINGS "${events}" lines)
    list(LENGTH lines count)
    if(count EQUAL 0)
      list(APPEND faults "the analytics file is empty")
    endif()
    foreach(line IN LISTS lines)
      string(JSON kind ERROR_VARIABLE bad TYPE "${line}")
      if(bad OR NOT kind STREQUAL "OBJECT")
        list(APPEND faults "not a JSON object: ${line}")
      endif()
    endforeach()
  endif()
  if(faults)
    string(REPLACE ";" "; " faults "${faults}")
    message(FATAL_ERROR "${faults}\n${err}\n${out}")
  endif()
  return()
endif()

orvanta_e2e_script(ads_test_suite e2e-ads-data)
