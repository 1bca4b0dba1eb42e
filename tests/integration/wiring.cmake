# The game's start-up on the embedded reference server, headless on the fixed-step clock.
if(TARGET orvanta_devserver_lib AND TARGET orvanta_story_chat)
  if(NOT TARGET orvanta_game_wiring)
    set(ORVANTA_WIRING_LIBRARY_ONLY ON)
    include(${CMAKE_SOURCE_DIR}/apps/orvanta/wiring.cmake)
  endif()
  orvanta_add_test(NAME game_folders_tests
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/GameFoldersTest.cpp
                   LIBS orvanta_game_folders
                   LABELS unit)
  orvanta_add_test(NAME wiring_tests
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/WiringTest.cpp
                   LIBS orvanta_game_wiring
                   LABELS integration)
endif()

# A classic chapter with bad content against a reference server on loopback that injects faults.
if(TARGET orvanta_game_wiring AND TARGET orvanta_story_classic)
  orvanta_add_test(NAME classic_faults_tests
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/ClassicFaultsTest.cpp
                   LIBS orvanta_game_wiring orvanta_engine_sdl PkgConfig::HTTPLIB Threads::Threads
                   LABELS integration)
  target_compile_definitions(classic_faults_tests PRIVATE ORVANTA_TEST_STORIES_DIR="${ORVANTA_STORIES_DIR}")
endif()

# The start-up against a reference server on loopback that injects faults (sign-in, dictionary, no server).
if(TARGET orvanta_game_wiring)
  orvanta_add_test(NAME startup_faults_tests
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/StartupFaultsTest.cpp
                   LIBS orvanta_game_wiring PkgConfig::HTTPLIB Threads::Threads
                   LABELS integration)
endif()
