# The engine showcase: every widget, the 2D scene and the automation commands, headless; screenshots go
# to the build folder (e2e-shots/). Also the automation's failures: exit 1 naming the line.
if(TARGET orvanta_desktop AND TARGET orvanta AND NOT TARGET engine_showcase)
  add_executable(engine_showcase ${CMAKE_CURRENT_LIST_DIR}/showcase.cpp)
  target_link_libraries(engine_showcase PRIVATE orvanta_desktop)
  orvanta_target_defaults(engine_showcase)
  # The headless SDL drivers leave allocations in modules unloaded before the leak report, which no
  # suppression can name; the engine's own leaks are caught by the unit tests.
  set(_e2e_env "ASAN_OPTIONS=detect_leaks=0")
  add_test(NAME e2e.showcase
           COMMAND engine_showcase --headless --layout ${CMAKE_CURRENT_LIST_DIR}/showcase.json
                   --automation ${CMAKE_CURRENT_LIST_DIR}/showcase.txt --data-dir ${CMAKE_BINARY_DIR}/e2e-data
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  # The visual system's test card (type, accent colour, plates) on the engine alone.
  add_test(NAME e2e.test_card
           COMMAND engine_showcase --headless --layout ${CMAKE_CURRENT_LIST_DIR}/test_card.json
                   --automation ${CMAKE_CURRENT_LIST_DIR}/test_card.txt --data-dir ${CMAKE_BINARY_DIR}/e2e-data
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  add_test(NAME e2e.automation_bad_command
           COMMAND ${CMAKE_COMMAND} "-DCOMMAND=$<TARGET_FILE:engine_showcase>;--headless;--layout;${CMAKE_CURRENT_LIST_DIR}/showcase.json;--automation;${CMAKE_CURRENT_LIST_DIR}/bad_command.txt;--data-dir;${CMAKE_BINARY_DIR}/e2e-data"
                   "-DMESSAGE=bad_command.txt:2: unknown command \"tapp\"" -P ${CMAKE_CURRENT_LIST_DIR}/support/ExpectFailure.cmake)
  add_test(NAME e2e.automation_missing_text
           COMMAND ${CMAKE_COMMAND} "-DCOMMAND=$<TARGET_FILE:orvanta>;--headless;--automation;${CMAKE_CURRENT_LIST_DIR}/missing_text.txt;--data-dir;${CMAKE_BINARY_DIR}/e2e-data"
                   "-DMESSAGE=missing_text.txt:3: expect-text This text is nowhere: no visible text contains it"
                   -P ${CMAKE_CURRENT_LIST_DIR}/support/ExpectFailure.cmake)
  set_tests_properties(e2e.showcase e2e.test_card e2e.automation_bad_command e2e.automation_missing_text
                       PROPERTIES LABELS e2e ENVIRONMENT "${_e2e_env}")
endif()
