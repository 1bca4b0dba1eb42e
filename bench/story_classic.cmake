# Classic presentation: one step with three characters on stage (one dressable), and the same step up to the
# frame the view takes taps again.
if(TARGET orvanta_story_classic)
  add_executable(story_classic_bench ${CMAKE_CURRENT_LIST_DIR}/story_classic.cpp)
  target_link_libraries(story_classic_bench PRIVATE orvanta_options orvanta_story_classic benchmark::benchmark)
  target_compile_definitions(story_classic_bench PRIVATE ORVANTA_BENCH_ASSETS_DIR="${ORVANTA_ASSETS_DIR}")
endif()
