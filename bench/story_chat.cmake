# Chat presentation: resuming a chat chapter with 1,000 earlier messages, and one step of a call plan after
# 1,000 messages (each such step sets the view up again).
if(TARGET orvanta_story_chat)
  add_executable(story_chat_bench ${CMAKE_CURRENT_LIST_DIR}/story_chat.cpp)
  target_link_libraries(story_chat_bench PRIVATE orvanta_options orvanta_story_chat benchmark::benchmark)
  target_compile_definitions(story_chat_bench PRIVATE ORVANTA_BENCH_ASSETS_DIR="${ORVANTA_ASSETS_DIR}")
endif()
