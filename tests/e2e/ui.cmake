# The UI framework's dialogs and widgets over a test scene, driven headless by an automation script;
# screenshots land in the build folder. Needs the desktop game library.
if(TARGET ui_showcase)
  # already included
elseif(TARGET orvanta_desktop AND TARGET orvanta_ui)
  add_executable(ui_showcase ${CMAKE_CURRENT_LIST_DIR}/ui_showcase.cpp)
  target_link_libraries(ui_showcase PRIVATE orvanta_desktop orvanta_ui)
  orvanta_target_defaults(ui_showcase)
  add_test(NAME e2e.ui_dialogs
           COMMAND ui_showcase --headless --assets ${ORVANTA_ASSETS_DIR}
                   --scene ${CMAKE_CURRENT_LIST_DIR}/ui_scene.json
                   --automation ${CMAKE_CURRENT_LIST_DIR}/ui_dialogs.txt
                   --data-dir ${CMAKE_CURRENT_BINARY_DIR}/ui-data
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  # The headless SDL drivers leave allocations behind in modules that are unloaded before the leak report
  # (so no suppression can name them; the plain game shows the same). Leaks of the UI code itself are
  # caught by the unit tests, which run with leak detection.
  set_tests_properties(e2e.ui_dialogs PROPERTIES LABELS e2e ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
else()
  message(STATUS "ui e2e: the desktop game library (orvanta_desktop) is not there; the dialogs script is off")
endif()
