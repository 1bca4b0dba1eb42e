# The classic presentation: the classic view with its top bar, the SMS placeholder view, the stage layers
# (background, call screen, characters) and the wardrobe with the dressable characters. Uses the bubbles of
# the chat presentation's target.
add_library(orvanta_story_classic
  ${CMAKE_CURRENT_LIST_DIR}/classic/ClassicComponents.cpp
  ${CMAKE_CURRENT_LIST_DIR}/classic/ClassicStoryView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stage/StageSubViews.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wardrobe/CustomizableActorView.cpp)
target_link_libraries(orvanta_story_classic PUBLIC orvanta_story_chat)
target_include_directories(orvanta_story_classic PUBLIC ${ORVANTA_SRC_DIR})
orvanta_target_defaults(orvanta_story_classic)
