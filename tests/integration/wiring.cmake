# The game's start-up on the embedded reference server, headless on the fixed-step clock.
if(TARGET orvanta_devserver_lib AND TARGET orvanta_story_chat)
  if(NOT TARGET orvanta_game_wiring)
    set(ORVANTA_WIRING_LIBRARY_ONLY ON)
    include(${CMAKE_SOURCE_DIR}/apps/orvanta/wiring.cmake)
  endif()
  orvanta_add_test(NAME wiring_tests
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/WiringTest.cpp
                   LIBS orvanta_game_wiring
                   LABELS integration)
endif()
