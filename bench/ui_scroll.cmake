# The chat screen of 1,000 wrapped text bubbles in a scroll view, headless: scrolled one screen per frame
# for 600 frames (frames per second, CPU per frame and the count of text rasterisations while scrolling),
# idle, and with a line typed one character per frame.
if(TARGET orvanta_engine_sdl)
  add_executable(ui_scroll_bench ${CMAKE_CURRENT_LIST_DIR}/UiScrollBench.cpp)
  target_link_libraries(ui_scroll_bench PRIVATE orvanta_options orvanta_engine_sdl orvanta_engine_ui
                                                orvanta_engine_scene2d benchmark::benchmark)
endif()
