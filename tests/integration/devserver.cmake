# The reference game server, driven over loopback by a plain HTTP client.
if(TARGET orvanta_devserver_lib)
  orvanta_add_test(NAME devserver_tests
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/devserver_api.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/devserver_admin.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/devserver_content.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/devserver_program.cpp
                   LIBS orvanta_devserver_lib PkgConfig::HTTPLIB Threads::Threads
                   LABELS integration)
  target_compile_definitions(devserver_tests PRIVATE ORVANTA_DEVSERVER_PROGRAM="$<TARGET_FILE:orvanta-devserver>")
  add_dependencies(devserver_tests orvanta-devserver)
  # Slow and greedy clients on loopback: a separate program, so its few seconds of waiting run in parallel.
  orvanta_add_test(NAME devserver_slow_peers_tests
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/devserver_slow_peers.cpp
                   LIBS orvanta_devserver_lib PkgConfig::HTTPLIB Threads::Threads
                   LABELS integration)
  # Kept-alive connections: reuse, sending without delay, idle connections and stopping.
  orvanta_add_test(NAME devserver_keep_alive_tests
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/devserver_keep_alive.cpp
                   LIBS orvanta_devserver_lib PkgConfig::HTTPLIB Threads::Threads
                   LABELS integration)
  if(TARGET orvanta-story)
    # The sample stories must pass the authors' lint.
    target_compile_definitions(devserver_tests PRIVATE ORVANTA_STORY_PROGRAM="$<TARGET_FILE:orvanta-story>")
    add_dependencies(devserver_tests orvanta-story)
  endif()
endif()
