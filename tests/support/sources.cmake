# The test-support library's sources, shared by the tests and the fuzz build.
# LUMORA_ROOT must name the source tree's top folder.
set(LUMORA_TEST_SUPPORT_SOURCES
  ${LUMORA_ROOT}/tests/support/test_support.h
  ${LUMORA_ROOT}/tests/support/fake_view.h
  ${LUMORA_ROOT}/tests/support/row_status_support.h)
if(WIN32)
  list(APPEND LUMORA_TEST_SUPPORT_SOURCES ${LUMORA_ROOT}/tests/support/fixtures_win.cpp)
else()
  list(APPEND LUMORA_TEST_SUPPORT_SOURCES ${LUMORA_ROOT}/tests/support/fixtures_posix.cpp)
endif()
