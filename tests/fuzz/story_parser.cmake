# Story parser: arbitrary bytes as a story document, then a bounded list of player actions from the input.
if(TARGET orvanta_story_engine)
  add_executable(story_parser_fuzz ${CMAKE_CURRENT_LIST_DIR}/StoryParserFuzz.cpp)
  target_link_libraries(story_parser_fuzz PRIVATE orvanta_options orvanta_story_engine)
  target_link_options(story_parser_fuzz PRIVATE -fsanitize=fuzzer)
endif()
