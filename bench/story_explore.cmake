# The branch explorer on a generated chapter of 2,000 dialogs with 200 two-way options (2^200 paths).
if(TARGET orvanta_story_engine)
  add_executable(story_explore_bench ${CMAKE_CURRENT_LIST_DIR}/story_explore.cpp)
  target_link_libraries(story_explore_bench PRIVATE orvanta_options orvanta_story_engine benchmark::benchmark)
endif()
