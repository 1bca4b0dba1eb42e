# The asset cache against the reference server over loopback.
if(TARGET orvanta_content_cache AND TARGET orvanta_devserver_lib AND TARGET orvanta_engine_sdl)
  orvanta_add_test(NAME content_cache_integration_tests
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/content_cache.cpp
                   LIBS orvanta_content_cache orvanta_devserver_lib orvanta_engine_sdl PkgConfig::HTTPLIB
                        Threads::Threads
                   LABELS integration)
  target_compile_definitions(content_cache_integration_tests PRIVATE
                             ORVANTA_TEST_STORIES_DIR="${ORVANTA_STORIES_DIR}")
endif()
