# One test executable per group of units, each registered with CTest.
# lexomat_test(<name> LIBS <libraries> SOURCES <files>)
function(lexomat_test name)
  cmake_parse_arguments(T "" "" "LIBS;SOURCES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} test_support GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE LEXOMAT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  # g++ 12 at -O3 reports std::string copies inside test tables as overlapping or
  # uninitialized; the product code builds without these exceptions.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-restrict -Wno-maybe-uninitialized)
  endif()
  add_test(NAME ${name} COMMAND ${name})
endfunction()

# Temporary folders, programs run on pipes or on a pseudo-terminal.
add_library(test_support STATIC
  tests/support/temp_folder.cc
  tests/support/run_binary.cc
  tests/support/pty_session.cc)
target_link_libraries(test_support PUBLIC GTest::gtest util)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(test_support PRIVATE -Wno-restrict -Wno-maybe-uninitialized)
endif()

include(cmake/tables_tests.cmake)
include(cmake/index_tests.cmake)
include(cmake/console_tests.cmake)
include(cmake/app_tests.cmake)
