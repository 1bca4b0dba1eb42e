# The UI framework's dialogs and widgets over a test scene, driven headless by an automation script;
# screenshots land in the build folder. Needs the desktop game library.
if(TARGET ui_showcase)
  # already included
elseif(TARGET orvanta_desktop AND TARGET orvanta_ui)
  add_executable(ui_showcase ${CMAKE_CURRENT_LIST_DIR}/UiShowcase.cpp)
  target_link_libraries(ui_showcase PRIVATE orvanta_desktop orvanta_ui)
  orvanta_target_defaults(ui_showcase)
  add_test(NAME e2e.ui_dialogs
           COMMAND ui_showcase --headless --assets ${ORVANTA_ASSETS_DIR}
                   --scene ${CMAKE_CURRENT_LIST_DIR}/ui_scene.json
                   --automation ${CMAKE_CURRENT_LIST_DIR}/ui_dialogs.txt
                   --data-dir ${CMAKE_CURRENT_BINARY_DIR}/ui-data
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(e2e.ui_dialogs PROPERTIES LABELS e2e)
else()
  message(STATUS "ui e2e: the desktop game library (orvanta_desktop) is not there; the dialogs script is off")
endif()
