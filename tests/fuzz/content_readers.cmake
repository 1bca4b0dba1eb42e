# The asset cache's index and time readers and the dictionary reader on arbitrary bytes.
if(TARGET orvanta_content_cache)
  add_executable(content_readers_fuzz ${CMAKE_CURRENT_LIST_DIR}/ContentReadersFuzz.cpp)
  target_link_libraries(content_readers_fuzz PRIVATE orvanta_options orvanta_content_cache)
  target_link_options(content_readers_fuzz PRIVATE -fsanitize=fuzzer)
  # clang 14 fails to assemble the coverage of the audio manager's coroutines; the readers do not use it.
  set_source_files_properties(${ORVANTA_SRC_DIR}/content/AudioManager.cpp TARGET_DIRECTORY orvanta_content_cache
                              PROPERTIES COMPILE_OPTIONS "-fno-sanitize=fuzzer-no-link")
endif()
