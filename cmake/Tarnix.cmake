# Shared helpers for the TarnixEngine build.

# tarnix_kernel(<target> <OUTPUT_NAME> sources...)
# A kernel library exports exactly one C symbol; everything else stays hidden.
function(tarnix_kernel target output)
  add_library(${target} SHARED ${ARGN})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${output}
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  # A kernel may call nothing of the C library, but a shared library on Debian is
  # linked against it all the same (lintian refuses one that is not).
  target_link_libraries(${target} PRIVATE -Wl,--push-state,--no-as-needed -l:libc.so.6 -Wl,--pop-state)
endfunction()

# tarnix_test(<name> SOURCES files... [LIBS libs...] [LABELS labels...])
# Tests get the program folder in $TARNIX_DIST and the source tree as TARNIX_SOURCE_DIR.
function(tarnix_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE TARNIX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    PROPERTIES ENVIRONMENT "TARNIX_DIST=${TARNIX_DIST}" LABELS "${T_LABELS}"
    DISCOVERY_TIMEOUT 60)
endfunction()
