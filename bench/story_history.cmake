# History replay: per-step cost of the replay from scratch on chapters of 1,000 to 20,000 steps, and the
# replay again after one more step on the same parser.
if(TARGET orvanta_story_engine)
  add_executable(story_history_bench ${CMAKE_CURRENT_LIST_DIR}/story_history.cpp)
  target_link_libraries(story_history_bench PRIVATE orvanta_options orvanta_story_engine benchmark::benchmark)
endif()
