# A scroll view of 1,000 wrapped text bubbles scrolled one screen per frame for 600 frames, headless:
# frames per second and the count of text rasterisations while scrolling.
if(TARGET orvanta_engine_sdl)
  add_executable(ui_scroll_bench ${CMAKE_CURRENT_LIST_DIR}/UiScrollBench.cpp)
  target_link_libraries(ui_scroll_bench PRIVATE orvanta_options orvanta_engine_sdl orvanta_engine_ui
                                                orvanta_engine_scene2d benchmark::benchmark)
endif()
