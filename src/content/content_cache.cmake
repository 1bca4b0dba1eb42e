# The asset cache, localization and audio managers (included from this folder's CMakeLists.txt).
if(NOT TARGET orvanta_content_cache)
  add_library(orvanta_content_cache
    ${CMAKE_CURRENT_LIST_DIR}/AssetCache.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AudioManager.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ContentHost.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LocaleUtils.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LocalizationManager.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LocalizedLabel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ReadingComfort.cpp)
  target_link_libraries(orvanta_content_cache PUBLIC orvanta_engine orvanta_engine_render orvanta_engine_ui
                                                     orvanta_engine_audio orvanta_platform orvanta_json
                                                     orvanta_utils)
  orvanta_target_defaults(orvanta_content_cache)
endif()
