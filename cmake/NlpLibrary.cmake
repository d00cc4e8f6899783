# nlp_shared_library(NAME EXPORTS file.map SOURCES ...)
# Builds a shared library whose only dynamic symbols are the ones the version script
# lists, so a host sees exactly the C exports and nothing of the C++ inside.
function(nlp_shared_library name)
  cmake_parse_arguments(ARG "" "EXPORTS" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE
    "LINKER:--version-script=${ARG_EXPORTS}" "LINKER:--no-undefined")
  set_target_properties(${name} PROPERTIES LINK_DEPENDS ${ARG_EXPORTS})
endfunction()

# nlp_test(NAME SOURCES ... LIBS ...): one GoogleTest program registered with ctest.
function(nlp_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} DISCOVERY_TIMEOUT 60)
endfunction()
