# orvanta-story run as a process over the fixtures of tests/fixtures/story, output compared line by line.
if(TARGET orvanta-story)
  orvanta_add_test(NAME orvanta_story_tool_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/OrvantaStoryTest.cpp
                   LIBS orvanta_json LABELS integration)
  target_compile_definitions(orvanta_story_tool_tests PRIVATE
                             ORVANTA_STORY_TOOL="$<TARGET_FILE:orvanta-story>"
                             ORVANTA_STORY_FIXTURES="${ORVANTA_FIXTURES_DIR}/story")
  add_dependencies(orvanta_story_tool_tests orvanta-story)
endif()
