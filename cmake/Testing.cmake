# Test helpers shared by every test directory.
#
# lintra_add_gtest(<name> SOURCES <files...> LIBS <targets...>)
#   builds a GoogleTest program and registers it with CTest. Each run writes
#   its results as XML into ${CMAKE_BINARY_DIR}/test-results/<name>.xml, from
#   which the summary of `make test` counts the test cases. In the Windows
#   build the program runs under Wine through the cross-compiling emulator,
#   each run in a throw-away prefix of its own.
#
# lintra_add_gtest_run(<name> PROGRAM <target> [TIMEOUT <s>] [ARGS <args...>]
#                      [ENVIRONMENT <NAME=value...>])
#   registers one run of a GoogleTest program under its own name and results
#   file; lintra_add_gtest registers the program's first run with it.
#
# lintra_add_code_page_runs(<target> FILTER <filter> [ARGS <args...>])
#   runs the cases of a Windows test program that the GoogleTest filter names
#   once more under each locale of LINTRA_OTHER_CODE_PAGES, as
#   <target>_cp<code page>: Wine takes the ANSI code page from the locale.
#   LINTRA_EXPECT_CODE_PAGE tells the cases the code page they must find.

set(LINTRA_TEST_RESULTS ${CMAKE_BINARY_DIR}/test-results)
file(MAKE_DIRECTORY ${LINTRA_TEST_RESULTS})

if(WIN32)
  # Debian's GoogleTest sources, built with the posix thread-model compilers.
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # Third-party code: none of our warnings.
  foreach(t gtest gtest_main gmock gmock_main)
    target_compile_options(${t} PRIVATE -w)
  endforeach()
  set(LINTRA_GTEST_LIBS gmock gtest)
  set(LINTRA_GTEST_MAIN gtest_main)
else()
  find_package(GTest REQUIRED)
  set(LINTRA_GTEST_LIBS GTest::gmock GTest::gtest)
  set(LINTRA_GTEST_MAIN GTest::gtest_main)
endif()

function(lintra_add_gtest name)
  cmake_parse_arguments(ARG "NO_MAIN" "TIMEOUT" "SOURCES;LIBS;ARGS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ${LINTRA_GTEST_LIBS})
  if(NOT ARG_NO_MAIN)
    target_link_libraries(${name} PRIVATE ${LINTRA_GTEST_MAIN})
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if(WIN32)
    # Console programs, so that Wine hands their output and exit code back.
    target_link_options(${name} PRIVATE -mconsole)
  endif()
  lintra_add_gtest_run(${name} PROGRAM ${name} TIMEOUT "${ARG_TIMEOUT}" ARGS ${ARG_ARGS})
endfunction()

function(lintra_add_gtest_run name)
  cmake_parse_arguments(ARG "" "PROGRAM;TIMEOUT" "ARGS;ENVIRONMENT" ${ARGN})
  add_test(NAME ${name} COMMAND ${ARG_PROGRAM} ${ARG_ARGS})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  set(environment "GTEST_OUTPUT=xml:${LINTRA_TEST_RESULTS}/${name}.xml"
      "LINTRA_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "LINTRA_BINARY_DIR=${CMAKE_BINARY_DIR}" ${ARG_ENVIRONMENT})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${environment}")
endfunction()

# Code pages that lack letters of the German texts (the umlauts, the sharp s),
# each with a unix locale that gives it under Wine.
set(LINTRA_OTHER_CODE_PAGES "1251=ru_RU.UTF-8" "932=ja_JP.UTF-8")

function(lintra_add_code_page_runs program)
  cmake_parse_arguments(ARG "" "FILTER" "ARGS" ${ARGN})
  foreach(pair IN LISTS LINTRA_OTHER_CODE_PAGES)
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 code_page)
    list(GET pair 1 locale)
    lintra_add_gtest_run(${program}_cp${code_page} PROGRAM ${program}
      ARGS --gtest_filter=${ARG_FILTER} ${ARG_ARGS}
      ENVIRONMENT LINTRA_WINE_LOCALE=${locale} LINTRA_EXPECT_CODE_PAGE=${code_page})
  endforeach()
endfunction()
