# Engine core: one loaded frame (with the allocations it makes), destruction of owners of async work, and
# Instantiate of a subtree.
if(TARGET orvanta_engine)
  add_executable(engine_frame_bench ${CMAKE_CURRENT_LIST_DIR}/engine_frame.cpp)
  target_link_libraries(engine_frame_bench PRIVATE orvanta_options orvanta_engine benchmark::benchmark)
endif()
