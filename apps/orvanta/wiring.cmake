# Where the game keeps its files, and the one-time move from the folder of earlier versions.
add_library(orvanta_game_folders ${CMAKE_CURRENT_LIST_DIR}/GameFolders.cpp)
target_link_libraries(orvanta_game_folders PUBLIC orvanta_content_cache orvanta_platform orvanta_json)
target_include_directories(orvanta_game_folders PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${ORVANTA_SRC_DIR})
orvanta_target_defaults(orvanta_game_folders)

# The game's start-up wiring: the embedded reference server, the services of every module and the first
# screens. A library of its own so that the desktop game and the start-up test share it.
add_library(orvanta_game_wiring ${CMAKE_CURRENT_LIST_DIR}/GameWiring.cpp ${CMAKE_CURRENT_LIST_DIR}/LivePreview.cpp)
target_link_libraries(orvanta_game_wiring PUBLIC
  orvanta_game_folders orvanta_game orvanta_devserver_lib orvanta_services_ads orvanta_services_analytics orvanta_services_notifications
  orvanta_services_social orvanta_story_classic orvanta_story_chat orvanta_story_views orvanta_ui orvanta_content_cache orvanta_app
  orvanta_config orvanta_server orvanta_platform orvanta_engine_layout orvanta_engine orvanta_json CLI11::CLI11)
target_include_directories(orvanta_game_wiring PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${ORVANTA_SRC_DIR}
                           ${CMAKE_SOURCE_DIR})
target_compile_definitions(orvanta_game_wiring PRIVATE
  ORVANTA_WIRING_ASSETS_DIR="${ORVANTA_ASSETS_DIR}"
  ORVANTA_WIRING_STORIES_DIR="${ORVANTA_STORIES_DIR}"
  ORVANTA_WIRING_DICTIONARIES_DIR="${ORVANTA_ASSETS_DIR}/LangDictionaries")
target_compile_options(orvanta_game_wiring PRIVATE -Wno-missing-field-initializers)
orvanta_target_defaults(orvanta_game_wiring)

# The desktop game calls it from its start-up (the start-up test builds the library alone).
if(TARGET orvanta_desktop AND NOT ORVANTA_WIRING_LIBRARY_ONLY)
  target_link_libraries(orvanta_desktop PUBLIC orvanta_game_wiring)
endif()
