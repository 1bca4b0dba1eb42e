# Story parser: document load, one tap step on large chapters, and the history replay.
if(TARGET orvanta_story_engine)
  add_executable(story_bench ${CMAKE_CURRENT_LIST_DIR}/story_bench.cpp)
  target_link_libraries(story_bench PRIVATE orvanta_options orvanta_story_engine benchmark::benchmark)
endif()
