# Server callbacks and the free rewards end to end, headless, each against a reference server of its own
# (support/with_devserver.sh starts it with the admin interface and stops it). Screenshots go to the build
# folder (e2e-shots/callbacks-*.png, e2e-shots/rewards-*.png).
if(TARGET orvanta AND TARGET orvanta-devserver AND NOT TEST e2e.server_callbacks)
  foreach(subject server_callbacks rewards account_and_settings)
    add_test(NAME e2e.${subject}
             COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/support/with_devserver.sh $<TARGET_FILE:orvanta-devserver>
                     ${CMAKE_BINARY_DIR}/e2e-${subject}-data ${CMAKE_CURRENT_LIST_DIR}/${subject}.sh
             WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    set_tests_properties(e2e.${subject} PROPERTIES LABELS e2e TIMEOUT 600
                         ENVIRONMENT "GAME=$<TARGET_FILE:orvanta>;E2E=${CMAKE_CURRENT_LIST_DIR}")
  endforeach()
endif()
