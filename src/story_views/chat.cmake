# The chat presentation (dialogue, choice and media bubbles, the chat view with its top bar and prompt) and
# the chapter title screen.
add_library(orvanta_story_chat
  ${CMAKE_CURRENT_LIST_DIR}/bubbles/BubbleSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bubbles/ChoiceBubbles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bubbles/DialogueBubbles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bubbles/MediaBubbles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat/ChatComponents.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat/ChatStoryView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/title/ChapterTitleCanvas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wardrobe/WearBubbleView.cpp)
target_link_libraries(orvanta_story_chat PUBLIC orvanta_story_views)
target_include_directories(orvanta_story_chat PUBLIC ${ORVANTA_SRC_DIR})
orvanta_target_defaults(orvanta_story_chat)
