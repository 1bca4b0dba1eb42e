# Cold start of the desktop game to its home page on the embedded reference server, headless, from the
# process start: with a fresh data folder and with one a previous start left behind.
if(TARGET orvanta)
  add_executable(startup_bench ${CMAKE_CURRENT_LIST_DIR}/startup.cpp)
  target_link_libraries(startup_bench PRIVATE orvanta_options benchmark::benchmark)
  target_compile_definitions(startup_bench PRIVATE ORVANTA_BENCH_GAME="$<TARGET_FILE:orvanta>")
  add_dependencies(startup_bench orvanta)
endif()
