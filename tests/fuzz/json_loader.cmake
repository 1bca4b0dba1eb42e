# The document loader (Json::ParseOrdered) against the library parser on arbitrary bytes.
if(TARGET orvanta_json)
  add_executable(json_loader_fuzz ${CMAKE_CURRENT_LIST_DIR}/JsonLoaderFuzz.cpp)
  target_link_libraries(json_loader_fuzz PRIVATE orvanta_options orvanta_json)
  target_link_options(json_loader_fuzz PRIVATE -fsanitize=fuzzer)
endif()
