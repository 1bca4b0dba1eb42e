# The desktop social sign-in end to end against the reference server's test provider on loopback (the
# browser stand-in follows the authorisation page to the loopback listener; the code goes back with PKCE;
# the profile reaches the manager), and what the provider and the client refuse.
if(TARGET orvanta_devserver_lib AND TARGET orvanta_services_social)
  orvanta_add_test(NAME social_login_tests
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/social_login.cpp
                   LIBS orvanta_services_social orvanta_config orvanta_utils orvanta_devserver_lib
                        PkgConfig::HTTPLIB Threads::Threads
                   LABELS integration)
endif()
