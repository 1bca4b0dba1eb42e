# The HTTP client against servers on loopback started by the test.
if(TARGET orvanta_platform)
  orvanta_add_test(NAME platform_http_tests
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform_http.cpp
                   LIBS orvanta_platform PkgConfig::HTTPLIB OpenSSL::SSL OpenSSL::Crypto Threads::Threads
                   LABELS integration)
  # Requests are written with designated initializers that leave the other members at their defaults.
  target_compile_options(platform_http_tests PRIVATE -Wno-missing-field-initializers)
endif()
