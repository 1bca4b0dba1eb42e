# The asset cache downloading a batch of 300 pictures from the reference server on loopback, beside curl
# fetching the same addresses in parallel.
if(TARGET orvanta_content_cache AND TARGET orvanta_devserver_lib)
  add_executable(asset_batch_bench ${CMAKE_CURRENT_LIST_DIR}/asset_batch.cpp)
  target_link_libraries(asset_batch_bench PRIVATE orvanta_options orvanta_content_cache orvanta_devserver_lib
                                                  benchmark::benchmark)
  target_compile_definitions(asset_batch_bench PRIVATE ORVANTA_BENCH_STORIES_DIR="${ORVANTA_STORIES_DIR}")
endif()
