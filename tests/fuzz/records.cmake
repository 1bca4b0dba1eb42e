# Record readers: arbitrary bytes as a server answer, the user record or the local story-files list.
if(TARGET orvanta_app)
  add_executable(records_fuzz ${CMAKE_CURRENT_LIST_DIR}/RecordsFuzz.cpp)
  target_link_libraries(records_fuzz PRIVATE orvanta_options orvanta_app orvanta_json)
  target_link_options(records_fuzz PRIVATE -fsanitize=fuzzer)
endif()
