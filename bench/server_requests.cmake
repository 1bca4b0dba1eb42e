# Requests to the reference server on loopback: many in a row on one kept-alive connection, and twenty
# clients at once.
if(TARGET orvanta_devserver_lib)
  add_executable(server_requests_bench ${CMAKE_CURRENT_LIST_DIR}/server_requests.cpp)
  target_link_libraries(server_requests_bench PRIVATE orvanta_options orvanta_devserver_lib PkgConfig::HTTPLIB
                                                      Threads::Threads benchmark::benchmark)
endif()
