# The request pipeline, error reports and user data over loopback: a scripted stand-in server for the
# fault cases, and the reference server for a whole join-play-save run.
if(TARGET orvanta_server)
  orvanta_add_test(NAME appserver_pipeline_tests
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/appserver_pipeline.cpp
                   LIBS orvanta_server PkgConfig::HTTPLIB OpenSSL::SSL OpenSSL::Crypto Threads::Threads
                   LABELS integration)
  target_compile_options(appserver_pipeline_tests PRIVATE -Wno-missing-field-initializers)
endif()
if(TARGET orvanta_server AND TARGET orvanta_devserver_lib)
  orvanta_add_test(NAME appserver_devserver_tests
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/appserver_devserver.cpp
                   LIBS orvanta_server orvanta_devserver_lib PkgConfig::HTTPLIB Threads::Threads
                   LABELS integration)
  target_compile_options(appserver_devserver_tests PRIVATE -Wno-missing-field-initializers)
endif()
