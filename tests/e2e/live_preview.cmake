# The live preview (orvanta --story-file FILE --watch), headless: live_preview.sh edits a copy of story 1's
# chapter 1 while the game plays it; the edited line shows at the same step, and a broken edit shows the
# parse error over the last good chapter. Screenshots go to the build folder (e2e-shots/live-*.png).
if(TARGET orvanta AND NOT TEST e2e.live_preview)
  add_test(NAME e2e.live_preview
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/live_preview.sh ${CMAKE_BINARY_DIR}/e2e-live-preview-data
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(e2e.live_preview PROPERTIES LABELS e2e TIMEOUT 600
                       ENVIRONMENT "GAME=$<TARGET_FILE:orvanta>;E2E=${CMAKE_CURRENT_LIST_DIR};STORIES=${ORVANTA_STORIES_DIR}")
endif()
