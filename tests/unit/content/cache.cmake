# Tests of the asset cache, localization and audio managers.
if(TARGET orvanta_content_cache AND NOT TARGET content_cache_tests)
  orvanta_add_test(NAME content_cache_tests
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/AssetCacheTest.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/LocalizationTest.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/AudioTest.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/ReadingComfortTest.cpp
                   LIBS orvanta_content_cache
                   LABELS unit)
  target_compile_definitions(content_cache_tests PRIVATE ORVANTA_TEST_ASSETS_DIR="${ORVANTA_ASSETS_DIR}")
  target_compile_options(content_cache_tests PRIVATE -Wno-missing-field-initializers)
endif()
