# orvanta-story over the files authors write: chapter files of the content folder, compared with what the
# reference server serves for them, and the explore and graph commands; content CI over stories/.
if(TARGET orvanta-story AND TARGET orvanta_devserver_lib)
  orvanta_add_test(NAME orvanta_story_authoring_tests
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/OrvantaStoryAuthoringTest.cpp
                   LIBS orvanta_devserver_lib PkgConfig::HTTPLIB Threads::Threads LABELS integration)
  target_compile_definitions(orvanta_story_authoring_tests PRIVATE
                             ORVANTA_STORY_TOOL="$<TARGET_FILE:orvanta-story>"
                             ORVANTA_STORIES="${ORVANTA_STORIES_DIR}")
  add_dependencies(orvanta_story_authoring_tests orvanta-story)
endif()
if(TARGET orvanta-story)
  # Content CI: every chapter of stories/ passes lint and explore, with every dialog reached.
  add_test(NAME content.stories_lint_explore
           COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:orvanta-story> -DSTORIES=${ORVANTA_STORIES_DIR}
                   -P ${CMAKE_CURRENT_LIST_DIR}/scripts/StoriesLintExplore.cmake)
  set_tests_properties(content.stories_lint_explore PROPERTIES LABELS "integration")
endif()
