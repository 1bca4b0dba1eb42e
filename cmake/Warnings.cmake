# Common compile settings for every project target: orvanta_target_defaults(target)
add_library(orvanta_options INTERFACE)
target_compile_options(orvanta_options INTERFACE -Wall -Wextra -Wpedantic -Wnon-virtual-dtor
                                                # parameter structs with designated initializers leave members at their defaults
                                                -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(orvanta_options INTERFACE -Wshadow=local)
  if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 reports -Wrestrict inside libstdc++'s string concatenation at -O2 ("x" + std::string), wrongly.
    target_compile_options(orvanta_options INTERFACE -Wno-restrict)
  endif()
else()
  target_compile_options(orvanta_options INTERFACE -Wshadow-uncaptured-local)
endif()
if(ORVANTA_WERROR)
  target_compile_options(orvanta_options INTERFACE -Werror)
endif()
if(ORVANTA_SANITIZE)
  target_compile_options(orvanta_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                   -fno-sanitize-recover=undefined)
  target_link_options(orvanta_options INTERFACE -fsanitize=address,undefined)
endif()
if(ORVANTA_FUZZ)
  # The function-type check of the undefined-behaviour sanitizer is left out: with libFuzzer's coverage
  # counters clang 14 cannot assemble some coroutine code ("Cannot represent a difference across sections").
  target_compile_options(orvanta_options INTERFACE -fsanitize=address,undefined,fuzzer-no-link
                                                   -fno-sanitize=function -fno-omit-frame-pointer)
  target_link_options(orvanta_options INTERFACE -fsanitize=address,undefined)
endif()
target_include_directories(orvanta_options INTERFACE ${CMAKE_SOURCE_DIR}/src)

function(orvanta_target_defaults target)
  target_link_libraries(${target} PRIVATE orvanta_options)
endfunction()

# orvanta_add_test(NAME name SOURCES ... LIBS ...): one GoogleTest executable registered with CTest.
function(orvanta_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${T_NAME} PRIVATE orvanta_options ${T_LIBS} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS "${T_LABELS}"
                       WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()
