# The exit codes and usage messages of the game, orvanta-story and orvanta-devserver, run as processes.
if(TARGET orvanta AND TARGET orvanta-story AND TARGET orvanta-devserver)
  orvanta_add_test(NAME command_line_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/CommandLineTest.cpp
                   LABELS integration)
  target_compile_definitions(command_line_tests PRIVATE
                             ORVANTA_GAME="$<TARGET_FILE:orvanta>"
                             ORVANTA_STORY_TOOL="$<TARGET_FILE:orvanta-story>"
                             ORVANTA_DEVSERVER="$<TARGET_FILE:orvanta-devserver>"
                             ORVANTA_E2E_DIR="${CMAKE_SOURCE_DIR}/tests/e2e")
  add_dependencies(command_line_tests orvanta orvanta-story orvanta-devserver)
endif()
